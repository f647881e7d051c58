/*
 * Test helpers that render a component into an image, save an image as a PNG for review, and read
 * a single pixel back as packed ARGB.
 */
#include "ComponentSnapshot.h"

juce::Image renderComponent (juce::Component& component)
{
    // jmax gives a zero-sized component a 1 x 1 image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

void saveForReview (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (TONELATCH_TEST_OUTPUT_DIR).getChildFile ("editor");
    folder.createDirectory();

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
