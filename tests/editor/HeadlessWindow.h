#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A desktop window for one component that needs no display: its peer is a stand-in that records
// repaint requests, so that mouse events can be delivered through the framework's own dispatch.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content);
    ~HeadlessWindow() override;

    // A left-button press and release at a position in the content's coordinates. Clicks are
    // spaced far apart in time, unless asDoubleClick makes this one the second of a double-click.
    void click (juce::Point<int> position, bool asDoubleClick = false);

    // Areas the content asked to repaint, in the content's coordinates.
    std::vector<juce::Rectangle<int>> repaintedAreas;

protected:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override;

private:
    class Peer;

    juce::Component& content;
    juce::int64 lastEventTime = 0;
};
