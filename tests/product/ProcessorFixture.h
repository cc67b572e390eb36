#pragma once

#include <gtest/gtest.h>

#include "PluginProcessor/PluginProcessor.h"

#include <memory>

// Reaches the processor's private dirty flag for tests.
struct ZelVoxProcessorTestAccess
{
    static std::atomic<bool>& dirty (ZelVoxProcessor& p) { return p.parameterChanges.dirty; }
};

// A processor created as the host creates it, without an audio device or display.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<ZelVoxProcessor>(); }
    void TearDown() override { processor.reset(); }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<ZelVoxProcessor> processor;
};
