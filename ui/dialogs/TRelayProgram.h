#pragma once

#include <QString>

#include <array>

// Which page of the relay program editor is shown: one on-period, or up to three pulse sequences.
enum TRPType
{
    rptMono,
    rptPulse
};

// One pulse sequence: on-time, off-time and the pause after it in milliseconds, and how often the
// on/off pair repeats.
struct TRelaySequence
{
    qint64 On = 0;
    qint64 Off = 0;
    qint64 Repeat = 0;
    qint64 Pause = 0;

    friend bool operator==(const TRelaySequence&, const TRelaySequence&) = default;
};

// A relay program as the editor shows it: "mono, <on-time>" or "pulse, <seq>[, <seq>[, <seq>]]",
// a sequence being "<on> <off> <repeat> <pause>"; decimal integers, times in milliseconds.
struct TRelayProgramValue
{
    TRPType Type = rptMono;
    qint64 OnTime = 0; // monostable
    int Count = 1;     // pulse: number of sequences, 1..3
    std::array<TRelaySequence, 3> Sequences{};

    friend bool operator==(const TRelayProgramValue&, const TRelayProgramValue&) = default;
};

namespace RelayProgramText
{
inline constexpr qint64 MinTime = 5;       // milliseconds
inline constexpr qint64 MaxTime = 3600000; // one hour
inline constexpr qint64 MinRepeat = 1;
inline constexpr qint64 MaxRepeat = 10;
inline constexpr int MaxSequences = 3;
// The value a sequence field takes when it is switched on empty: 5 ms, repeated once.
inline constexpr qint64 DefaultTime = 5;
inline constexpr qint64 DefaultRepeat = 1;

// Reads a program of the given type. The text must be of the form above: whole unsigned numbers
// (blanks around them allowed), four numbers a sequence, one to three sequences. False, with the
// reason in error, otherwise; value is then left as it was.
[[nodiscard]] bool Parse(TRPType type, const QString& text, TRelayProgramValue& value, QString* error = nullptr);

// The program's text; a pulse program writes its first Count sequences.
QString Build(const TRelayProgramValue& value);

// What the editor opens with when a stored text cannot be read: 5 ms on, or one sequence of
// 5 ms / 5 ms / 1 / 5 ms.
TRelayProgramValue Defaults(TRPType type);

// True when a time lies in MinTime..MaxTime.
inline bool TimeInRange(qint64 ms)
{
    return ms >= MinTime && ms <= MaxTime;
}
} // namespace RelayProgramText
