# What the VST3 client presents to the host: names, codes, version and characteristics.
# These are the settings JUCE's own plug-in CMake would write for this plug-in.

set (TONELATCH_PLUGIN_NAME "Tonelatch")
set (TONELATCH_VENDOR "Tonarium LLC")
set (TONELATCH_VENDOR_URL "https://tonarium.example.com")
set (TONELATCH_VERSION "1.0.0")

set (TONELATCH_PLUGIN_DEFINITIONS
    JUCE_STANDALONE_APPLICATION=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_Build_VST=0
    JucePlugin_Build_VST3=1
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_LV2=0
    JucePlugin_Enable_IAA=0
    JucePlugin_Enable_ARA=0
    JucePlugin_Name="${TONELATCH_PLUGIN_NAME}"
    JucePlugin_Desc="${TONELATCH_PLUGIN_NAME}"
    JucePlugin_Manufacturer="${TONELATCH_VENDOR}"
    JucePlugin_ManufacturerWebsite="${TONELATCH_VENDOR_URL}"
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x4d616e75
    JucePlugin_PluginCode=0x58703569
    JucePlugin_IsSynth=0
    JucePlugin_WantsMidiInput=1
    JucePlugin_ProducesMidiOutput=1
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Version=${TONELATCH_VERSION}
    JucePlugin_VersionCode=0x10000
    JucePlugin_VersionString="${TONELATCH_VERSION}"
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_VSTCategory=kPlugCategEffect
    JucePlugin_Vst3Category="Fx"
    JucePlugin_AUMainType=0x61756d66
    JucePlugin_AUSubType=JucePlugin_PluginCode
    JucePlugin_AUExportPrefix=TonelatchAU
    JucePlugin_AUExportPrefixQuoted="TonelatchAU"
    JucePlugin_AUManufacturerCode=JucePlugin_ManufacturerCode
    JucePlugin_CFBundleIdentifier=com.example.tonelatch
    JucePlugin_AAXIdentifier=com.example.tonelatch
    JucePlugin_AAXManufacturerCode=JucePlugin_ManufacturerCode
    JucePlugin_AAXProductId=JucePlugin_PluginCode
    JucePlugin_AAXCategory=0
    JucePlugin_AAXDisableBypass=0
    JucePlugin_AAXDisableMultiMono=0
    JucePlugin_IAAType=0x61757278
    JucePlugin_IAASubType=JucePlugin_PluginCode
    JucePlugin_IAAName="Tonarium LLC: Tonelatch"
    JucePlugin_VSTNumMidiInputs=16
    JucePlugin_VSTNumMidiOutputs=16)
