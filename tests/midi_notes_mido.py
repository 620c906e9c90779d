"""Prints the notes of a MIDI file as python3-mido reads them, one per line:
"<time in ms> <note> <velocity> <1 for a sounding note-on, else 0>", times taken from mido's
own tick-to-seconds conversion with the file's tempo map."""
import sys

import mido

elapsed = 0.0
for message in mido.MidiFile(sys.argv[1]):
    elapsed += message.time
    if message.type in ("note_on", "note_off"):
        on = 1 if message.type == "note_on" and message.velocity > 0 else 0
        print(f"{elapsed * 1000.0:.6f} {message.note} {message.velocity} {on}")
