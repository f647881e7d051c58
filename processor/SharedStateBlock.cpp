#include "SharedStateBlock.h"

#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace
{
    // Another process writes the block while we read it: an atomic load reads each field
    // whole, at its own width, and is never merged, repeated or torn by the compiler. Acquire
    // keeps every later read after it (a plain load on x86-64 still), so a stamp read before
    // the fields, or after them, brackets them.
    template <typename Field>
    Field readField (const Field& field) noexcept
    {
        return __atomic_load_n (&field, __ATOMIC_ACQUIRE);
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
    mapping.holder = (int) getpid();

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

namespace
{
    void unmapView (SharedStateMapping& mapping) noexcept
    {
        if (mapping.view != nullptr)
        {
            NamedSharedMemory::unmap (mapping.view, sizeof (SharedStateBlock));
            mapping.view = nullptr;
        }
    }

    void letGo (SharedStateMapping& mapping) noexcept
    {
        if (mapping.handle == NamedSharedMemory::noHandle)
            return;

        if (mapping.holder == (int) getpid())
            NamedSharedMemory::close (mapping.name, mapping.handle);
        else
            NamedSharedMemory::abandon (mapping.handle);

        mapping.handle = NamedSharedMemory::noHandle;
    }

    // The process's mapping. Trivially destructible, so it stays readable to the very end of
    // the process, whatever static destructors run before.
    SharedStateMapping processMapping;

    // How many SharedStateReaders live; while there are any, the view stays mapped.
    std::atomic<int> readers { 0 };

    // Runs in the child of a fork, before fork returns there. The child shares our descriptor,
    // and with it our lock: it closes its copy, so it neither lets go of our hold nor keeps the
    // block alive after we are gone, and it never releases anything itself.
    void dropInheritedHandle() noexcept
    {
        NamedSharedMemory::abandon (processMapping.handle);
        processMapping.handle = NamedSharedMemory::noHandle;
    }

    // Lets go of the process's hold when the module unloads or the process exits, so the last
    // holder removes the name either way. The view is unmapped only when no reader is left: at
    // exit, an audio thread may still be inside processBlock, and the kernel unmaps it with the
    // process. A module unloads only after the host has destroyed every processor.
    struct ProcessRelease
    {
        ProcessRelease() noexcept
        {
            pthread_atfork (nullptr, nullptr, dropInheritedHandle);
            openSharedState (processMapping);
        }

        ~ProcessRelease()
        {
            letGo (processMapping);

            if (readers.load() == 0)
                unmapView (processMapping);
        }
    };
} // namespace

void closeSharedState (SharedStateMapping& mapping) noexcept
{
    unmapView (mapping);
    letGo (mapping);
}

SharedStateMapping& getSharedState() noexcept
{
    // A function-local static: its construction is thread-safe and happens once per process,
    // and its destructor runs when the module unloads or the process exits.
    static ProcessRelease release;
    return processMapping;
}

SharedStateReader::SharedStateReader() noexcept
    : mapping (getSharedState())
{
    ++readers;
}

SharedStateReader::~SharedStateReader()
{
    --readers;
}
