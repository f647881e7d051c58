#pragma once

// One held note: where its note-on came in and where it was sent.
// In the re-trigger list, fromNote is the output note sounding until now and toNote the new one.
struct NoteMapping
{
    int fromNote = 0;
    int toNote = 0;
    int channel = 1;       // 1..16
    float velocity = 0.0f; // the note-on's velocity byte / 127
};
