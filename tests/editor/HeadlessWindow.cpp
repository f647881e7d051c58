/*
 * Gives a component a desktop window whose peer only keeps its bounds in memory, so clicks go
 * through JUCE's own mouse dispatch and repaint requests are collected instead of drawn. The
 * constructor places the content at the origin, sizes the window to it and adds it to the desktop,
 * which makes a Peer through createNewPeer. click then feeds a press and a release to that peer
 * with rising timestamps. Each repaint request on the Peer appends its area to the window's
 * repaintedAreas, which the constructor empties once setup is done.
 */
#include "HeadlessWindow.h"

class HeadlessWindow::Peer final : public juce::ComponentPeer
{
public:
    Peer (HeadlessWindow& windowIn, int flags)
        : ComponentPeer (windowIn, flags)
        , window (windowIn)
    {
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    // Global and local points differ only by the stored position; with the window at (0, 0), as
    // the constructor leaves it, a point passes through unchanged.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    using ComponentPeer::globalToLocal;
    using ComponentPeer::localToGlobal;
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    bool isShowing() const override { return true; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // The point is tested against the bounds moved to the origin: for a width of 100, x 99 is
    // inside and x 100 is not.
    bool contains (juce::Point<int> localPos, bool) const override { return bounds.withZeroOrigin().contains (localPos); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return OptionalBorderSize{ juce::BorderSize<int>() }; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    // Every repaint the component tree asks of the peer lands here, in window coordinates, which
    // equal the content's since the content sits at the origin.
    void repaint (const juce::Rectangle<int>& area) override { window.repaintedAreas.push_back (area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

private:
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    HeadlessWindow& window;
    juce::Rectangle<int> bounds;
};

HeadlessWindow::HeadlessWindow (juce::Component& contentIn)
    : content (contentIn)
{
    // Content at the origin and a window sized to it make window, peer and content coordinates the
    // same, which click and repaintedAreas rely on.
    content.setTopLeftPosition (0, 0);
    addAndMakeVisible (content);
    setBounds (content.getLocalBounds());
    setVisible (true);
    // Adding to the desktop makes the peer through createNewPeer; without it getPeer returns null
    // and click does nothing.
    addToDesktop (0);
    // Drops any requests made while setting up, so the list holds only those caused afterwards.
    repaintedAreas.clear();
    lastEventTime = juce::Time::currentTimeMillis();
}

HeadlessWindow::~HeadlessWindow()
{
    removeFromDesktop();
    // The content is only detached, not deleted, so the test that owns it can go on using it.
    removeChildComponent (&content);
}

juce::ComponentPeer* HeadlessWindow::createNewPeer (int styleFlags, void*)
{
    // JUCE calls this from addToDesktop and deletes the peer again in removeFromDesktop.
    return new Peer (*this, styleFlags);
}

void HeadlessWindow::click (juce::Point<int> position, bool asDoubleClick)
{
    auto* peer = getPeer();

    // No peer means the window is not on the desktop, so there is nothing to deliver the click to.
    if (peer == nullptr)
        return;

    // Far apart in time, unless this press is meant to count as the second of a double-click.
    lastEventTime += asDoubleClick ? 50 : 5000;

    const auto where = position.toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    // Press with the left button held; JUCE routes it to the component under the point as it would
    // a real mouse-down.
    peer->handleMouseEvent (mouse, where, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, lastEventTime);
    // The release follows 10 ms later: from start time T a plain click presses at T+5000 and
    // releases at T+5010, and a double-click press after it comes at T+5060.
    lastEventTime += 10;
    peer->handleMouseEvent (mouse, where, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, lastEventTime);
}
