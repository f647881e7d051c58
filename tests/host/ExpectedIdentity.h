#pragma once

#include <array>
#include <cstdint>

// What a host must see of the built module, written out independently of the plug-in's code
// so that the host tests check the bundle against fixed values rather than against themselves.
namespace ExpectedIdentity
{
    inline constexpr auto pluginName = "Tonelatch";
    inline constexpr auto vendor = "Tonarium LLC";
    inline constexpr auto vendorUrl = "https://tonarium.example.com";
    inline constexpr auto version = "1.0.0";
    inline constexpr auto subCategory = "Fx";
    inline constexpr auto sdkVersion = "VST 3.7.12";

    inline constexpr std::uint32_t manufacturerCode = 0x4D616E75; // 'Manu'
    inline constexpr std::uint32_t pluginCode = 0x58703569;       // 'Xp5i'

    // The four 32-bit words of each class id, in the factory's order.
    inline constexpr std::array<std::uint32_t, 4> componentClassWords { 0xABCDEF01, 0x9182FAEB, manufacturerCode, pluginCode };
    inline constexpr std::array<std::uint32_t, 4> controllerClassWords { 0xABCDEF01, 0x1234ABCD, manufacturerCode, pluginCode };
    inline constexpr std::array<std::uint32_t, 4> compatibilityClassWords { 0xABCDEF01, 0xC0DEF00D, manufacturerCode, pluginCode };

    // The ids JUCE's host derives from the component's class id: a 31 * h + x hash over the
    // 16 id bytes read as signed chars (deprecated) and over the four words (current).
    inline constexpr int juceDeprecatedUid = -1392653091;
    inline constexpr int juceUniqueId = 94676766;

    inline constexpr std::uint32_t bypassParamId = 0x62797073;      // 'byps'
    inline constexpr std::uint32_t midiCcParamIdBase = 0x6D636D00;  // 'mcm' + channel * 130 + controller
    inline constexpr std::uint32_t programListId = 0x70727374;      // 'prst'
    inline constexpr int numMidiCcParametersPerChannel = 130;       // 128 controllers, channel pressure, pitch bend
    inline constexpr int numMidiChannels = 16;
    inline constexpr int numPluginParameters = 5;                   // the four, then the client's bypass
    inline constexpr int numParameters = numPluginParameters + numMidiChannels * numMidiCcParametersPerChannel;

    struct Parameter
    {
        const char* title;
        const char* shortTitle;
        std::uint32_t id; // the hash of the parameter ID string, top bit cleared, for the four
        int stepCount;
        float defaultValue; // parameters hold single precision; hosts see it widened to double
        int flags;
    };

    // kCanAutomate = 1, kIsBypass = 0x10000.
    inline constexpr std::array<Parameter, numPluginParameters> parameters { {
        { "Mode", "Mode", 0x002431A3, 1, 0.0f, 1 },
        { "Interrupt", "Interrup", 0x44133E43, 1, 1.0f, 1 },
        { "Root", "Root", 0x002678E2, 11, 0.0f, 1 },
        { "Scale Class", "Scale Cl", 0x19961E03, 6, 1.0f / 6.0f, 1 },
        { "Bypass", "Bypass", bypassParamId, 1, 0.0f, 0x10001 },
    } };

    inline constexpr std::uint32_t midiCcParamId (int channelIndex, int controller)
    {
        return midiCcParamIdBase + (std::uint32_t) (numMidiCcParametersPerChannel * channelIndex + controller);
    }
}
