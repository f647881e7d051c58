#include "SharedStateBlock.h"

namespace
{
    // Another process writes the block while we read it: a relaxed atomic load reads each
    // field whole, at its own width (a plain load on x86-64), and is never merged,
    // repeated or torn by the compiler.
    template <typename Field>
    Field readField (const Field& field) noexcept
    {
        return __atomic_load_n (&field, __ATOMIC_RELAXED);
    }

    SharedStateBlock makeInitialContents() noexcept
    {
        SharedStateBlock initial {};
        initial.reservedA = sharedStateInitialReservedA;
        return initial;
    }
} // namespace

std::uint64_t SharedStateMapping::getChangeStamp() const noexcept
{
    return view != nullptr ? readField (view->changeStamp) : 0;
}

bool SharedStateMapping::hasChangedSince (std::uint64_t stamp) const noexcept
{
    return getChangeStamp() != stamp;
}

std::int32_t SharedStateMapping::getScaleRoot() const noexcept
{
    return view != nullptr ? readField (view->scaleRoot) : 0;
}

std::int32_t SharedStateMapping::getScaleClass() const noexcept
{
    return view != nullptr ? readField (view->scaleClass) : 0;
}

std::int32_t SharedStateMapping::getChordRoot() const noexcept
{
    return view != nullptr ? readField (view->chordRoot) : 0;
}

std::uint16_t SharedStateMapping::getChordMask() const noexcept
{
    return view != nullptr ? readField (view->chordMask) : 0;
}

ChordTypeText SharedStateMapping::getChordTypeText() const noexcept
{
    ChordTypeText text;

    if (view == nullptr)
        return text;

    // Each byte is read once, so the zero that ends the text is the one that was copied.
    while (text.length < SharedStateBlock::chordTypeSize)
    {
        const auto byte = readField (view->chordType[text.length]);

        if (byte == 0)
            break;

        text.bytes[text.length++] = byte;
    }

    return text;
}

juce::String SharedStateMapping::getChordType() const
{
    auto text = getChordTypeText();
    auto length = (int) text.length;

    while (length > 0 && ! juce::CharPointer_UTF8::isValidString (text.bytes, length))
        --length;

    return juce::String::fromUTF8 (text.bytes, length);
}

void openSharedState (SharedStateMapping& mapping, const char* name) noexcept
{
    mapping = {};
    mapping.name = name;

    mapping.handle = NamedSharedMemory::open (name);

    if (mapping.handle == NamedSharedMemory::noHandle)
    {
        // Only the process that creates the block writes to it, and only this once: the
        // contents are in place before the block gets its name, so nobody sees it half-made.
        const auto initial = makeInitialContents();
        const auto created = NamedSharedMemory::create (name, &initial, sizeof (initial));

        if (created.handle == NamedSharedMemory::noHandle)
            return;

        mapping.handle = created.handle;
        mapping.createdNew = ! created.alreadyExisted;
    }

    auto* address = NamedSharedMemory::map (mapping.handle, sizeof (SharedStateBlock));

    if (address == nullptr)
    {
        NamedSharedMemory::close (name, mapping.handle);
        mapping.handle = NamedSharedMemory::noHandle;
        return;
    }

    mapping.view = static_cast<SharedStateBlock*> (address);
}

void closeSharedState (SharedStateMapping& mapping) noexcept
{
    if (mapping.view != nullptr)
    {
        NamedSharedMemory::unmap (mapping.view, sizeof (SharedStateBlock));
        mapping.view = nullptr;
    }

    if (mapping.handle != NamedSharedMemory::noHandle)
    {
        NamedSharedMemory::close (mapping.name, mapping.handle);
        mapping.handle = NamedSharedMemory::noHandle;
    }
}

SharedStateMapping& getSharedState() noexcept
{
    // A function-local static: its construction is thread-safe and happens once per process,
    // and its destructor releases the block when the module unloads.
    struct Holder
    {
        Holder() noexcept { openSharedState (mapping); }
        ~Holder() { closeSharedState (mapping); }

        SharedStateMapping mapping;
    };

    static Holder holder;
    return holder.mapping;
}
