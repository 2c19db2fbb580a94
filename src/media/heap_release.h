#pragma once
// How the C library's heaps give memory back while many files are loaded one after another.
//
// A load runs a few dozen threads (the reader, the player's demuxer and decoders, the frame
// stepper), each with a heap of the C library's own, and pictures of a few megabytes are made
// and freed many times a second. Left to itself the library raises its thresholds each time such
// a picture is freed: from then on every heap keeps megabytes of freed memory at its top, and the
// window's memory grew by 15-50 MB per 50 loads with no more of it in use.

// Fixes the thresholds: blocks up to 4 MiB (window-sized pictures, decoded frames up to 1080p)
// come from the heaps and are reused there, larger ones get mappings of their own that go back
// to the system when freed, and a heap returns its free top beyond 128 KiB. Called once, before
// the first file is read; does nothing where the C library has no such settings.
void fix_heap_thresholds();

// Hands the free pages inside every heap back to the system, as a background job (after a
// load has ended: the file before is closed and the new one's reading is done). Does nothing
// where the C library has no such call.
void release_free_heap();
