#pragma once

#include "ExpectedIdentity.h"
#include "Vst3SdkHost.h"

#include <memory>

// A test with one complete instance of the plug-in of its own, and how to read its parameters.
class Vst3SdkHostInstance : public Vst3SdkHostTest
{
protected:
    void SetUp() override
    {
        Vst3SdkHostTest::SetUp();
        instance = std::make_unique<Vst3Instance> (getModule());
        ASSERT_TRUE (instance->isComplete());
    }

    void TearDown() override { instance.reset(); }

    std::unique_ptr<Vst3Instance> instance;
};

inline double valueOf (Vst3Instance& instance, std::uint32_t id)
{
    return instance.controller->getParamNormalized (id);
}

inline std::uint32_t idOf (int parameterIndex)
{
    return ExpectedIdentity::parameters[(size_t) parameterIndex].id;
}

enum ParameterIndex { mode, interrupt, root, scaleClass, bypass };
