/*
 * Runs the plugin's window. The constructor lays out the title, the scale ring, the keyboard
 * picture, three combo boxes and an interrupt toggle, and binds the combo boxes and toggle to
 * processor parameters through attachments; the three combo boxes draw with InterLookAndFeel.
 * Updates arrive by four routes: the selectors' onChange handlers, a ring click that writes the
 * parameters, gesture callbacks installed on the processor, and a timer that polls the parameters
 * and the shared-state block. Each route ends in updateMappingDisplay and refreshStatusAndScale.
 * The timer remembers what it last showed, so it refreshes only on change, and it lays the window
 * out again when the shared block appears or disappears.
 */
#include "TonariumAudioProcessorEditor.h"

#include "ChordRecognizer.h"
#include "InterFonts.h"
#include "NoteMoves.h"
#include "NoteNames.h"
#include "ParamIDs.h"
#include "ParameterLayout.h"
#include "RootColours.h"
#include "ScaleDatabase.h"
#include "ScaleSpellings.h"
#include "SharedStateBlock.h"

namespace
{
    // What the chord status shows while no chord is published: an em dash.
    juce::String noChordText()
    {
        return juce::String::charToString ((juce::juce_wchar) 0x2014);
    }

    // These are the mode selector's item ids. A ComboBoxAttachment selects item id = choice index
    // + 1, so "Scale" stands for the parameter's first choice and "Chord" for its second.
    constexpr int scaleModeId = 1;
    constexpr int chordModeId = 2;

    void setLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::Colour colour)
    {
        // dontSendNotification keeps label listeners from firing for these programmatic texts.
        label.setText (text, juce::dontSendNotification);
        label.setFont (getInterFont (height, bold));
        label.setColour (juce::Label::textColourId, colour);
    }

    bool hasBlock() noexcept
    {
        // A null view means there is no shared block, which hides the mode and chord rows and
        // makes the chord status a dash.
        return getSharedState().view != nullptr;
    }

    // Each pitch class goes to the nearest tone of the chord, as the processor moves notes;
    // a mask without bits 0 to 11 moves nothing.
    juce::var makeChordMapping (juce::uint16 mask)
    {
        juce::Array<juce::var> mapping;

        for (int pitchClass = 0; pitchClass < ScaleUtils::numPitchClasses; ++pitchClass)
        {
            const auto nearest = NoteMoves::nearestMaskPitchClass (pitchClass, mask);
            // A negative result means the mask holds no tone to move to, so the pitch class keeps
            // its place.
            mapping.add (nearest < 0 ? pitchClass : nearest);
        }

        return mapping;
    }
} // namespace

//==============================================================================
TonariumAudioProcessorEditor::TonariumAudioProcessorEditor (TonariumAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processorRef (owner)
{
    // Loaded once per window and read by every later updateMappingDisplay.
    scaleDatabase = loadScaleDatabase();

    setLabel (titleLabel, "Tonarium", 20.0f, false, textColour);
    addAndMakeVisible (titleLabel);
    setLabel (productLabel, "Tonelatch", 20.0f, true, textColour);
    addAndMakeVisible (productLabel);

    // A click on the ring goes through the parameters, so the host and the selectors hear of it
    // too.
    scaleRing.onScaleSelected = [this] (ScaleUtils::NoteName root, ScaleUtils::ScaleClass scaleClass) {
        handleRingSelection (root, scaleClass);
    };
    addAndMakeVisible (scaleRing);
    addAndMakeVisible (mappingVisualizer);

    // Each selector's handler is installed before its attachment: the attachment selects the
    // parameter's current item, which runs the handler within this same step.
    auto& parameters = processorRef.parameters;

    setLabel (rootLabel, "Scale Root", 11.0f, false, captionColour);
    addAndMakeVisible (rootLabel);
    // Item ids are pitch class + 1 because a combo box's id 0 means nothing is selected.
    for (int pitchClass = 0; pitchClass < ScaleUtils::numPitchClasses; ++pitchClass)
        rootSelector.addItem (getNoteNameText ((ScaleUtils::NoteName) pitchClass), pitchClass + 1);
    rootSelector.onChange = [this] {
        handleScaleSelectorChange();
    };
    rootAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, ParamIDs::root, rootSelector);
    // This is a raw pointer to a member; the destructor clears it before that member can go.
    rootSelector.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (rootSelector);

    setLabel (scaleClassLabel, "Scale Class", 11.0f, false, captionColour);
    addAndMakeVisible (scaleClassLabel);
    // The selector lists the parameter's own choices, so the two can't drift apart.
    if (auto* scaleClassChoices = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (ParamIDs::scaleClass)))
        scaleClassSelector.addItemList (scaleClassChoices->choices, 1);
    scaleClassSelector.onChange = [this] {
        handleScaleSelectorChange();
    };
    scaleClassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, ParamIDs::scaleClass, scaleClassSelector);
    scaleClassSelector.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (scaleClassSelector);

    setLabel (chordLabel, "Chord", 11.0f, false, captionColour);
    addAndMakeVisible (chordLabel);
    setLabel (chordStatusLabel, noChordText(), 14.0f, true, textColour);
    addAndMakeVisible (chordStatusLabel);
    setLabel (modeLabel, "Scale/Chord", 11.0f, false, captionColour);
    addAndMakeVisible (modeLabel);

    // "Scale" is shown before the attachment is made, so its handler runs here only in chord mode.
    modeSelector.addItem ("Scale", scaleModeId);
    modeSelector.addItem ("Chord", chordModeId);
    // dontSendNotification keeps handleModeChange from running before its attachment exists.
    modeSelector.setSelectedId (scaleModeId, juce::dontSendNotification);
    modeSelector.onChange = [this] {
        handleModeChange();
    };
    modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, ParamIDs::mode, modeSelector);
    modeSelector.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (modeSelector);

    interruptToggle.setButtonText ("Interrupt");
    interruptToggle.setColour (juce::ToggleButton::textColourId, textColour);
    interruptToggle.setColour (juce::ToggleButton::tickColourId, accentColour);
    addAndMakeVisible (interruptToggle);
    interruptAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParamIDs::interrupt, interruptToggle);

    // After the attachments, which start no gesture while they are made.
    installGestureHandlers();

    // Fills the first picture from the current values; the timer has not yet run.
    refreshStatusAndScale();
    updateMappingDisplay();
    applyRootColour();

    // The timer is what notices parameter changes from the host and new publications in the shared
    // block.
    startTimer (timerIntervalMs);

    // Lays the window out before the constructor returns.
    setSize (windowWidth, windowHeight);
}

TonariumAudioProcessorEditor::~TonariumAudioProcessorEditor()
{
    // Stopped first so that no callback runs while the window is being taken apart.
    stopTimer();

    // The processor outlives the window: it must never call back into it.
    withdrawGestureHandlers();

    // JUCE expects a component to drop its look-and-feel before that object is destroyed; all
    // three selectors point at interLookAndFeel.
    rootSelector.setLookAndFeel (nullptr);
    scaleClassSelector.setLookAndFeel (nullptr);
    modeSelector.setLookAndFeel (nullptr);
}

//==============================================================================
void TonariumAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // The same 50 pixels as the bottom bar in resized, clamped for a window shorter than that.
    const auto bandHeight = juce::jmin (getHeight(), 50);
    g.setColour (bottomBandColour);
    g.fillRect (0, getHeight() - bandHeight, getWidth(), bandHeight);
}

void TonariumAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();

    // Header layout: a 170-wide title column on the left stacks the two labels, and a 110-wide
    // toggle sits on the right.
    auto header = area.removeFromTop (56);
    auto titleColumn = header.removeFromLeft (170).reduced (10, 8);
    titleLabel.setBounds (titleColumn.removeFromTop (22).withTrimmedTop (2));
    productLabel.setBounds (titleColumn.removeFromTop (22));
    interruptToggle.setBounds (header.removeFromRight (110).reduced (10, 8));

    auto bottomBar = area.removeFromBottom (50);

    // The mode row needs the block; the chord row also needs chord mode.
    if (hasBlock())
    {
        // The mode column is taken first from the left, so in chord mode the chord column sits
        // just right of it.
        auto modeColumn = bottomBar.removeFromLeft (100).reduced (8, 0);
        modeLabel.setBounds (modeColumn.removeFromTop (16));
        modeSelector.setBounds (modeColumn.reduced (0, 2));
        modeLabel.setVisible (true);
        modeSelector.setVisible (true);

        // This reads the selector's current id, so a mode change must lay out again;
        // handleModeChange calls resized for that reason.
        const auto showChord = modeSelector.getSelectedId() == chordModeId;

        if (showChord)
        {
            auto chordColumn = bottomBar.removeFromLeft (140);
            chordLabel.setBounds (chordColumn.removeFromLeft (45).reduced (2, 12));
            chordStatusLabel.setBounds (chordColumn.reduced (2, 10));
        }

        chordLabel.setVisible (showChord);
        chordStatusLabel.setVisible (showChord);
    }
    else
    {
        modeLabel.setVisible (false);
        modeSelector.setVisible (false);
        chordLabel.setVisible (false);
        chordStatusLabel.setVisible (false);
    }

    // Taken from the right, so these keep their places whether or not the rows above show.
    auto classColumn = bottomBar.removeFromRight (140).reduced (4, 0);
    scaleClassLabel.setBounds (classColumn.removeFromTop (16));
    scaleClassSelector.setBounds (classColumn.reduced (0, 2));

    auto rootColumn = bottomBar.removeFromRight (70).reduced (4, 0);
    rootLabel.setBounds (rootColumn.removeFromTop (16));
    rootSelector.setBounds (rootColumn.reduced (0, 2));

    // The keyboard gets a 160-high strip above the bottom bar, and the ring fills whatever is
    // left.
    mappingVisualizer.setBounds (area.removeFromBottom (160).reduced (10, 5));
    scaleRing.setBounds (area);
}

//==============================================================================
void TonariumAudioProcessorEditor::timerCallback()
{
    const auto root = readRootIndex();
    const auto scaleClass = readScaleClassIndex();
    const auto& sharedState = getSharedState();
    const auto present = sharedState.view != nullptr;
    // Taken before any field: a publication still being written shows in the stamp later.
    const auto stamp = sharedState.getChangeStamp();
    const auto chordMask = sharedState.getChordMask();

    // Lay out first, so that a refresh on the same tick finds the rows where they belong.
    if (present != sharedStatePresent)
    {
        sharedStatePresent = present;
        resized();
    }

    // The stamp catches a republished chord whose mask is unchanged but whose type or root is new.
    if (root != lastShownRoot || scaleClass != lastShownScaleClass || chordMask != lastShownChordMask
        || stamp != lastShownStamp)
    {
        lastShownRoot = root;
        lastShownScaleClass = scaleClass;
        lastShownChordMask = chordMask;
        lastShownStamp = stamp;

        // The ring here follows the parameter indices, while refreshStatusAndScale then sets it
        // again from the selectors.
        scaleRing.setScale (root, scaleClass);
        applyRootColour();
        refreshStatusAndScale();
        updateMappingDisplay();
    }

    // Runs on every tick, and setNotePairs repaints the keyboard each time, whether or not the
    // held notes changed.
    mappingVisualizer.setNotePairs (processorRef.getActiveNotePairs());
}

juce::String TonariumAudioProcessorEditor::buildChordStatusText() const
{
    const auto& sharedState = getSharedState();
    const auto chordMask = sharedState.getChordMask();

    // No block, or an empty mask, shows the dash.
    if (sharedState.view == nullptr || chordMask == 0)
        return noChordText();

    const auto chordRoot = (int) sharedState.getChordRoot();
    const auto spelledRoot = getSpelledNoteName (chordRoot, getCurrentScaleName());
    const auto chordType = sharedState.getChordType();

    // Reached through the shared recogniser either way, so the first chord builds its table.
    const auto& recognizer = getChordRecognizer();

    // A type published with the chord wins over a lookup in the recogniser's table.
    if (chordType.isNotEmpty())
    {
        ChordEntry published;
        published.chordType = chordType;
        return recognizer.formatChordName (spelledRoot, published);
    }

    const auto name = recognizer.getChordName (chordRoot, chordMask);

    // The table has no name for this mask at this root, so only the spelled root is shown.
    if (name.isEmpty())
        return spelledRoot + " (unknown)";

    // The table writes the root its own way; the window writes it as the current scale does.
    const auto blank = name.indexOfChar (' ');
    // Only a space after at least one character splits a root off. For example, "X abc" has its
    // blank at 1 and becomes spelledRoot + " abc"; a name with no space, or with its space first,
    // is shown as it stands.
    return blank >= 1 ? spelledRoot + name.substring (blank) : name;
}

void TonariumAudioProcessorEditor::updateMappingDisplay()
{
    const auto modeId = modeSelector.getSelectedId();
    const auto root = readRootIndex();
    const auto scaleClass = readScaleClassIndex();

    mappingVisualizer.setHighlightColour (getCurrentRootColour());
    // scaleName is a plain field, so the explicit repaint below makes the new spellings show even
    // when setMapping is not reached.
    mappingVisualizer.scaleName = getCurrentScaleName();
    mappingVisualizer.repaint();

    const auto& sharedState = getSharedState();
    const auto chordMask = sharedState.getChordMask();

    // The chord mapping needs chord mode, the block and a non-empty mask; otherwise the keyboard
    // shows the scale's map from the database.
    if (modeId == chordModeId && sharedState.view != nullptr && chordMask != 0)
        mappingVisualizer.setMapping (makeChordMapping (chordMask));
    else
        mappingVisualizer.setMapping (findScalePitchMap (root, (ScaleUtils::ScaleClass) scaleClass, scaleDatabase));
}

void TonariumAudioProcessorEditor::refreshStatusAndScale()
{
    // Updated even while the chord row is hidden, so that it is current the moment it shows.
    chordStatusLabel.setText (buildChordStatusText(), juce::dontSendNotification);

    // Both read the selectors, not the parameters; an unselected box gives -1, and the ring is
    // left as it is.
    const auto root = rootSelector.getSelectedId() - 1;
    const auto scaleClass = scaleClassSelector.getSelectedId() - 1;

    if (root >= 0 && scaleClass >= 0)
        scaleRing.setScale (root, scaleClass);
}

//==============================================================================
void TonariumAudioProcessorEditor::handleRingSelection (ScaleUtils::NoteName root, ScaleUtils::ScaleClass scaleClass)
{
    // Each write moves its selector at once, which runs the selector's handler.
    auto& parameters = processorRef.parameters;
    // Each parameter value is normalised through ParameterScaling from the clicked index.
    parameters.getParameter (ParamIDs::root)->setValueNotifyingHost (ParameterScaling::valueFromRootIndex ((int) root));
    parameters.getParameter (ParamIDs::scaleClass)->setValueNotifyingHost (ParameterScaling::valueFromScaleClassIndex ((int) scaleClass));

    // Runs once more after both writes, so the picture reflects the root and class together.
    updateMappingDisplay();
    refreshStatusAndScale();
}

void TonariumAudioProcessorEditor::handleScaleSelectorChange()
{
    // An empty selector gives -1, which the ring ignores.
    scaleRing.setScale (rootSelector.getSelectedId() - 1, scaleClassSelector.getSelectedId() - 1);
    updateMappingDisplay();
    refreshStatusAndScale();
}

void TonariumAudioProcessorEditor::handleModeChange()
{
    updateMappingDisplay();
    refreshStatusAndScale();
    // The chord row shows only in chord mode, so the layout must follow the new mode.
    resized();
}

void TonariumAudioProcessorEditor::handleGesture()
{
    updateMappingDisplay();
    refreshStatusAndScale();
}

void TonariumAudioProcessorEditor::installGestureHandlers()
{
    // Each of the three callbacks gets a handler carrying this window's pointer, which
    // withdrawGestureHandlers later matches on.
    processorRef.onRootGesture = GestureHandler { this };
    processorRef.onScaleClassGesture = GestureHandler { this };
    processorRef.onModeGesture = GestureHandler { this };
}

void TonariumAudioProcessorEditor::withdrawGestureHandlers()
{
    // A window opened later may have put its own handlers in place: leave those.
    for (auto* callback : { &processorRef.onRootGesture, &processorRef.onScaleClassGesture, &processorRef.onModeGesture })
    {
        // Null when the callback is empty or holds something other than a GestureHandler.
        const auto* handler = callback->target<GestureHandler>();

        if (handler != nullptr && handler->editor == this)
            *callback = nullptr;
    }
}

//==============================================================================
int TonariumAudioProcessorEditor::readRootIndex() const
{
    // getValue is the normalised 0 to 1 value; ParameterScaling turns it back into an index.
    return ParameterScaling::rootIndexFromValue (processorRef.parameters.getParameter (ParamIDs::root)->getValue());
}

int TonariumAudioProcessorEditor::readScaleClassIndex() const
{
    return ParameterScaling::scaleClassIndexFromValue (processorRef.parameters.getParameter (ParamIDs::scaleClass)->getValue());
}

juce::Colour TonariumAudioProcessorEditor::getCurrentRootColour() const
{
    // The root is normalised for its class before the lookup, matching the index used for the
    // ring's colours.
    return getRootColour (normaliseScaleRoot (readRootIndex(), (ScaleUtils::ScaleClass) readScaleClassIndex()));
}

juce::String TonariumAudioProcessorEditor::getCurrentScaleName() const
{
    return makeScaleName (readRootIndex(), scaleClassText ((ScaleUtils::ScaleClass) readScaleClassIndex()));
}

void TonariumAudioProcessorEditor::applyRootColour()
{
    // The "Chord" caption keeps its own colour.
    const auto colour = getCurrentRootColour();
    // The mode caption, both selector captions and the toggle's tick all follow the current
    // scale's colour.
    modeLabel.setColour (juce::Label::textColourId, colour);
    rootLabel.setColour (juce::Label::textColourId, colour);
    scaleClassLabel.setColour (juce::Label::textColourId, colour);
    interruptToggle.setColour (juce::ToggleButton::tickColourId, colour);
}
