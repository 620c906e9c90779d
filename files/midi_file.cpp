// Standard MIDI File writer and reader. The reader parses from memory: the file is read whole,
// and every length found in it is checked against the bytes that are really there.
#include "files/midi_file.hpp"

#include "files/safe_write.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t MAX_DELTA = 0x0FFFFFFF;
constexpr std::uint32_t DEFAULT_TEMPO = 500000; // microseconds per quarter note
constexpr std::uint64_t MAX_TIME_MS = 0xFFFFFFFF;
// Far beyond any time we accept and far below where the clock's sums could wrap.
constexpr std::uint64_t CLOCK_CEILING_MS = std::uint64_t{1} << 40;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

bool has_tag(const std::uint8_t* p, const char (&tag)[5]) {
    return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

// Milliseconds elapsed at a tick: every tick adds `per_tick` units, and `per_ms` units make one
// millisecond. Whole milliseconds and the remainder are kept apart so that the usual case, a
// whole number of milliseconds per tick (one, in our own files), needs no division.
class TickClock {
public:
    // False for a division of zero ticks per quarter note or per frame.
    bool setDivision(std::uint16_t division) {
        if ((division & 0x8000) == 0) {
            ticks_per_quarter_ = division;
            if (division == 0)
                return false;
            setTempo(DEFAULT_TEMPO);
            return true;
        }
        // SMPTE: the high byte is minus the frames per second (29 stands for 29.97), the low
        // byte the ticks per frame. Tempo events do not apply.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const std::uint64_t ticks_per_frame = division & 0xFF;
        if (ticks_per_frame == 0)
            return false;
        if (fps == 29)
            setRate(1001, 30 * ticks_per_frame);
        else
            setRate(1000, static_cast<std::uint64_t>(fps) * ticks_per_frame);
        return true;
    }

    void setTempo(std::uint32_t microseconds_per_quarter) {
        if (ticks_per_quarter_ != 0)
            setRate(microseconds_per_quarter, std::uint64_t{1000} * ticks_per_quarter_);
    }

    // Sums stop at CLOCK_CEILING_MS, so no count of ticks can wrap them.
    void advance(std::uint64_t ticks) {
        if (exact_) {
            std::uint64_t ms;
            if (__builtin_mul_overflow(ticks, ms_per_tick_, &ms))
                ms = CLOCK_CEILING_MS;
            whole_ms_ = std::min(whole_ms_ + std::min(ms, CLOCK_CEILING_MS), CLOCK_CEILING_MS);
            return;
        }
        std::uint64_t whole = 0;
        if (ticks > 0xFFFFFFFF) {
            // per_ms_ ticks make exactly per_tick_ milliseconds; the rest stays small enough
            // to multiply below.
            if (__builtin_mul_overflow(ticks / per_ms_, per_tick_, &whole))
                whole = CLOCK_CEILING_MS;
            ticks %= per_ms_;
        }
        const std::uint64_t units = rem_ + ticks * per_tick_;
        whole_ms_ = std::min(whole_ms_ + std::min(whole, CLOCK_CEILING_MS) + units / per_ms_,
                             CLOCK_CEILING_MS);
        rem_ = units % per_ms_;
    }

    // Rounded to the nearest millisecond, halves up.
    std::uint64_t nowMs() const { return whole_ms_ + (2 * rem_ >= per_ms_ ? 1 : 0); }

    struct Position {
        std::uint64_t whole_ms;
        std::uint64_t rem;
    };
    Position position() const { return {whole_ms_, rem_}; }
    void setPosition(Position p) {
        whole_ms_ = p.whole_ms;
        rem_ = p.rem;
    }

private:
    void setRate(std::uint64_t per_tick, std::uint64_t per_ms) {
        per_tick_ = per_tick;
        per_ms_ = per_ms;
        exact_ = per_tick % per_ms == 0;
        ms_per_tick_ = per_tick / per_ms;
        if (rem_ >= per_ms_) {
            whole_ms_ += rem_ / per_ms_;
            rem_ %= per_ms_;
        }
    }

    std::uint32_t ticks_per_quarter_ = 0; // 0 for SMPTE time
    std::uint64_t per_tick_ = 1;
    std::uint64_t per_ms_ = 1;
    bool exact_ = true;
    std::uint64_t ms_per_tick_ = 1;
    std::uint64_t whole_ms_ = 0;
    std::uint64_t rem_ = 0; // below per_ms_; units not yet making a whole millisecond
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t tempo;
    TickClock::Position at; // the clock at `tick`, filled in once the map is complete
};

// Walks the events of one track from `pos` while the position is before `chunk_end` (an event
// that crosses it is still read whole, from the bytes that exist). Running status is honoured;
// system-exclusive events are skipped by their length. Anything malformed or cut off ends the
// walk, after the last whole event. The handler sees delta(ticks) for every whole event, then
// note(status, note, velocity) for 0x80..0x9F and tempo(value) for a tempo meta event; a false
// from note() stops the walk and makes it return false. `whole`, when given, is set when the
// track ended as a track should: at its end-of-track event, or at the end of a chunk that lies
// within the file.
template <class Handler>
bool walk_track(std::span<const std::uint8_t> bytes, std::size_t pos, std::uint64_t chunk_end,
                Handler& handler, bool* whole = nullptr) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    std::uint8_t running = 0;
    if (whole != nullptr)
        *whole = false;
    while (pos < chunk_end) {
        std::uint32_t delta;
        if (pos < size && data[pos] < 0x80) {
            delta = data[pos++];
        } else {
            const auto value = read_vlq(bytes, pos);
            if (!value)
                return true;
            delta = *value;
        }
        if (pos >= size)
            return true;
        std::uint8_t status = data[pos];
        if (status < 0x80) {
            if (running == 0)
                return true;
            status = running;
        } else {
            ++pos;
            if (status < 0xF0)
                running = status;
        }

        if (status < 0xF0) {
            const std::size_t count = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (size - pos < count)
                return true;
            const std::uint8_t first = data[pos];
            const std::uint8_t second = count == 2 ? data[pos + 1] : 0;
            if (((first | second) & 0x80) != 0)
                return true;
            pos += count;
            handler.delta(delta);
            if (status < 0xA0 && !handler.note(status, first, second))
                return false;
        } else if (status == 0xFF) {
            if (pos >= size)
                return true;
            const std::uint8_t type = data[pos++];
            const auto length = read_vlq(bytes, pos);
            if (!length || *length > size - pos)
                return true;
            handler.delta(delta);
            if (type == 0x51 && *length >= 3)
                handler.tempo(std::uint32_t{data[pos]} << 16 | std::uint32_t{data[pos + 1]} << 8 |
                              data[pos + 2]);
            pos += *length;
            if (type == 0x2F) {
                if (whole != nullptr)
                    *whole = true;
                return true;
            }
        } else if (status == 0xF0 || status == 0xF7) {
            const auto length = read_vlq(bytes, pos);
            if (!length || *length > size - pos)
                return true;
            pos += *length;
            handler.delta(delta);
        } else {
            // Other system messages have no place in a file; the byte alone is passed over.
            handler.delta(delta);
        }
    }
    if (whole != nullptr)
        *whole = chunk_end <= size;
    return true;
}

// The note events of a track, timed by `clock`; a time past 32 bits of milliseconds stops the walk.
struct NoteReader {
    TickClock clock;
    std::vector<RecordedNote>& out;

    bool note(std::uint8_t status, std::uint8_t note, std::uint8_t velocity) {
        const std::uint64_t ms = clock.nowMs();
        if (ms > MAX_TIME_MS)
            return false;
        const bool on = status >= 0x90 && velocity != 0;
        out.push_back({static_cast<std::uint32_t>(ms), note, velocity, on});
        return true;
    }
};

// One track read on its own, its tempo events applied as they come.
struct SingleTrack : NoteReader {
    void delta(std::uint32_t ticks) { clock.advance(ticks); }
    void tempo(std::uint32_t value) { clock.setTempo(value); }
};

// First pass over the tracks of a format-1 file: where the tempo changes.
struct TempoCollector {
    std::uint64_t tick = 0;
    std::vector<TempoChange>& changes;

    void delta(std::uint32_t ticks) { tick += ticks; }
    void tempo(std::uint32_t value) { changes.push_back({tick, value, {}}); }
    bool note(std::uint8_t, std::uint8_t, std::uint8_t) { return true; }
};

// Second pass: one track's notes timed by the tempo map of the whole file. The clock jumps to
// the last change before each event, so a track never walks the map change by change.
struct MappedTrack : NoteReader {
    const std::vector<TempoChange>& changes;
    std::uint64_t tick = 0;
    std::size_t next = 0;

    void delta(std::uint32_t ticks) {
        const std::uint64_t target = tick + ticks;
        if (next < changes.size() && changes[next].tick <= target) {
            const auto after = std::upper_bound(
                changes.begin() + static_cast<std::ptrdiff_t>(next), changes.end(), target,
                [](std::uint64_t t, const TempoChange& c) { return t < c.tick; });
            const TempoChange& last = *(after - 1);
            clock.setTempo(last.tempo);
            clock.setPosition(last.at);
            clock.advance(target - last.tick);
            next = static_cast<std::size_t>(after - changes.begin());
        } else {
            clock.advance(ticks);
        }
        tick = target;
    }
    void tempo(std::uint32_t) {}
};

struct TrackSpan {
    std::size_t begin;
    std::uint64_t end; // as the chunk declares it; may lie past the end of the file
};

// The whole file in memory. Regular files are read in one call of their size once their first
// four bytes show a MIDI file (a video picked by mistake may be larger than memory); anything else
// in blocks, given up as soon as its start shows it is no MIDI file.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

bool read_whole_file(const std::string& path, FileBytes& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    std::size_t capacity = 65536;
    if (S_ISREG(st.st_mode)) {
        std::uint8_t tag[4];
        if (st.st_size >= 4 && ::pread(fd, tag, 4, 0) == 4 && !has_tag(tag, "MThd")) {
            file.size = 0;
            return true;
        }
        capacity = static_cast<std::size_t>(st.st_size);
    }
    file.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    file.size = 0;
    bool ok = true;
    while (true) {
        if (file.size == capacity) {
            if (S_ISREG(st.st_mode))
                break;
            if (file.size >= 4 && !has_tag(file.data.get(), "MThd"))
                break;
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
            std::copy_n(file.data.get(), file.size, bigger.get());
            file.data = std::move(bigger);
            capacity *= 2;
        }
        const ssize_t n = ::read(fd, file.data.get() + file.size, capacity - file.size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        file.size += static_cast<std::size_t>(n);
    }
    return ok;
}

} // namespace

void write_vlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(groups[--count] | 0x80);
    out.push_back(groups[0]);
}

std::optional<std::uint32_t> read_vlq(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    std::uint32_t value = 0;
    for (std::size_t p = pos; p < bytes.size(); ++p) {
        value = value << 7 | (bytes[p] & 0x7Fu);
        if ((bytes[p] & 0x80) == 0) {
            pos = p + 1;
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> midi_file_bytes(const std::vector<RecordedNote>& sequence) {
    std::vector<std::uint8_t> track;
    track.reserve(sequence.size() * 4 + 4);
    std::uint32_t previous = 0;
    for (const RecordedNote& n : sequence) {
        std::uint32_t delta = n.time_ms - previous;
        previous = n.time_ms;
        // A delta-time holds at most 28 bits; longer gaps are bridged by empty text events.
        while (delta > MAX_DELTA) {
            write_vlq(track, MAX_DELTA);
            track.insert(track.end(), {0xFF, 0x01, 0x00});
            delta -= MAX_DELTA;
        }
        write_vlq(track, delta);
        track.insert(track.end(),
                     {static_cast<std::uint8_t>(n.is_note_on ? 0x90 : 0x80), n.note, n.velocity});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                      0,   0,   1,   0x01, 0xF4, 'M', 'T', 'r', 'k'};
    file.reserve(file.size() + 4 + track.size());
    put_u32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

bool export_to_midi(const std::string& path, const std::vector<RecordedNote>& sequence,
                    std::string* reason) {
    return write_file_replacing(path, midi_file_bytes(sequence), reason);
}

bool parse_midi_file(std::span<const std::uint8_t> bytes, std::vector<RecordedNote>& sequence,
                     bool* cut_short) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 14 || !has_tag(data, "MThd"))
        return false;
    const std::uint32_t header_length = get_u32(data + 4);
    const std::uint16_t format = get_u16(data + 8);
    TickClock clock;
    if (!clock.setDivision(get_u16(data + 12)))
        return false;

    std::vector<TrackSpan> tracks;
    std::uint64_t pos = 8 + std::uint64_t{std::max<std::uint32_t>(header_length, 6)};
    while (pos <= size && size - pos >= 8) {
        const std::uint8_t* chunk = data + pos;
        const std::uint64_t end = pos + 8 + get_u32(chunk + 4);
        if (has_tag(chunk, "MTrk")) {
            tracks.push_back({static_cast<std::size_t>(pos + 8), end});
            if (format != 1)
                break;
        }
        pos = end;
    }
    if (tracks.empty())
        return false;

    std::vector<RecordedNote> notes;
    bool whole = false;
    bool all_whole = true;
    if (tracks.size() == 1) {
        // Every note event takes at least three bytes, so this bound comes from real bytes.
        const std::uint64_t available = std::min<std::uint64_t>(tracks[0].end, size);
        notes.reserve(static_cast<std::size_t>((available - tracks[0].begin) / 3));
        SingleTrack reader{{clock, notes}};
        if (!walk_track(bytes, tracks[0].begin, tracks[0].end, reader, &whole))
            return false;
        all_whole = whole;
    } else {
        std::vector<TempoChange> changes;
        for (const TrackSpan& track : tracks) {
            TempoCollector collector{0, changes};
            walk_track(bytes, track.begin, track.end, collector);
        }
        // Equal ticks keep track order, then file order: the last of them sets the tempo.
        std::stable_sort(
            changes.begin(), changes.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        TickClock walker = clock;
        std::uint64_t walked = 0;
        for (TempoChange& change : changes) {
            walker.advance(change.tick - walked);
            walked = change.tick;
            walker.setTempo(change.tempo);
            change.at = walker.position();
        }
        for (const TrackSpan& track : tracks) {
            MappedTrack reader{{clock, notes}, changes};
            if (!walk_track(bytes, track.begin, track.end, reader, &whole))
                return false;
            all_whole = all_whole && whole;
        }
        std::stable_sort(
            notes.begin(), notes.end(),
            [](const RecordedNote& a, const RecordedNote& b) { return a.time_ms < b.time_ms; });
    }
    sequence = std::move(notes);
    if (cut_short != nullptr)
        *cut_short = !all_whole;
    return true;
}

bool import_from_midi(const std::string& path, std::vector<RecordedNote>& sequence,
                      bool* cut_short) {
    try {
        FileBytes file;
        if (!read_whole_file(path, file)) {
            std::cerr << "Nie udalo sie otworzyc pliku: " << path << std::endl;
            return false;
        }
        return parse_midi_file({file.data.get(), file.size}, sequence, cut_short);
    } catch (const std::bad_alloc&) {
        // A MIDI file larger than memory is refused like any file that does not load.
        return false;
    }
}
