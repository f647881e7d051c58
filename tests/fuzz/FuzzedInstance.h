#pragma once

#include "../host/Vst3SdkHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// What both fuzz targets share: stopping the run at the first finding, and the one instance of the
// built bundle they keep for the whole run, as a host keeps a plug-in across a session.
namespace FuzzedInstance
{
    [[noreturn]] inline void fail (const char* target, const std::string& what)
    {
        std::fprintf (stderr, "%s: %s\n", target, what.c_str());
        std::abort();
    }

    // The module and the instance are never released: the run ends with the process, as a host
    // that quits without unloading its plug-ins.
    inline Vst3Instance& open (const char* target)
    {
        auto* module = new Vst3Module (TONELATCH_BUNDLE_PATH "/Contents/x86_64-linux/Tonelatch.so");

        if (! module->isLoaded())
            fail (target, "cannot load the module: " + module->getLoadError());

        auto* instance = new Vst3Instance (*module);

        if (! instance->isComplete())
            fail (target, "cannot set up an instance");

        return *instance;
    }
}
