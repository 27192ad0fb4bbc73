/*
 * Builds API relay frames, checks texts and bytes for frame markers, and cuts received bytes back
 * into frame texts. Feed appends each chunk to a buffer that keeps an unfinished frame between
 * calls, then loops taking whole frames off its front.
 */
#include "transports/TApiRelayFrame.h"

#include "Common/CRC.h"

QByteArray ApiRelayFrame::Build(const QString& text)
{
    QByteArray frame;
    frame.append(Start);
    frame.append(text.toUtf8());
    // The check is padded to two digits: a CRC of 10 gives "a", then "0A".
    frame.append(QByteArray::number(Crc8OfText(text), 16).rightJustified(CheckLength, '0').toUpper());
    frame.append(End);
    return frame;
}

bool ApiRelayFrame::IsValidIdentifier(const QString& text)
{
    return !text.isEmpty() && !text.contains(QChar(Start)) && !text.contains(QChar(End)) && !text.contains(',');
}

bool ApiRelayFrame::IsFrameable(const QByteArray& bytes)
{
    return !bytes.contains(Start) && !bytes.contains(End);
}

QList<QByteArray> ApiRelayFrame::TSplitter::Feed(const QByteArray& chunk, qsizetype& dropped)
{
    // Counts only the bytes discarded during this call.
    dropped = 0;
    QList<QByteArray> frames;
    m_Buffer.append(chunk);
    for (;;)
    {
        const qsizetype start = m_Buffer.indexOf(Start);
        if (start < 0)
        {
            // Nothing here can begin a frame (an end byte without a start among it).
            dropped += m_Buffer.size();
            m_Buffer.clear();
            break;
        }
        if (start > 0)
        {
            dropped += start;
            m_Buffer.remove(0, start);
        }
        // Searching from 1 skips the start byte now at position 0.
        const qsizetype end = m_Buffer.indexOf(End, 1);
        // The last start before the end, or anywhere when no end has come, begins the frame.
        const qsizetype restart = m_Buffer.lastIndexOf(Start, end < 0 ? -1 : end);
        if (restart > 0)
        {
            dropped += restart;
            m_Buffer.remove(0, restart);
            continue;
        }
        if (end < 0)
        {
            if (m_Buffer.size() > m_Cap)
            {
                dropped += m_Buffer.size();
                m_Buffer.clear();
            }
            break;
        }
        const qsizetype inner = end - 1;
        // Example: start, "SRab12", end gives end 7 and inner 6, and the text kept is "SRab".
        if (inner < ChannelLength + CheckLength || end + 1 > m_Cap)
            dropped += end + 1;
        else
            frames.append(m_Buffer.mid(1, inner - CheckLength));
        m_Buffer.remove(0, end + 1);
    }
    return frames;
}
