#pragma once

// Inflating zlib data from outside (replies, stored texts) with a bound on what it may become: a few bytes can
// inflate a thousand times over, so a reader says how much it accepts and inflating stops there.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The content of one complete zlib stream (RFC 1950) at the start of Data, when it inflates to at most Limit
// bytes; nothing for data that is no such stream, that ends before the stream does, or that would inflate beyond
// Limit (inflating stops as soon as it passes Limit, so no more than Limit and one chunk is ever held).
std::optional<QByteArray> InflateZlib(QByteArrayView Data, qsizetype Limit);
