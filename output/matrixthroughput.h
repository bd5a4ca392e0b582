#pragma once

#include <QString>
#include <QtGlobal>

// What the matrix sender really achieved over a stretch of time, from two readings of its counters.
struct MatrixCounters
{
    qint64 frames = 0;  // LED buffers handed to the socket
    qint64 packets = 0; // datagrams the system accepted
    qint64 failed = 0;  // datagrams that failed to go out
};

struct MatrixThroughput
{
    double framesPerSecond = 0;
    double packetsPerSecond = 0;
    qint64 failed = 0;       // failed sends since sending started
    bool allFailing = false; // sends were tried in the stretch and none went out
};

// Rates between two readings seconds apart; since holds the reading taken when sending started.
MatrixThroughput matrixThroughput(const MatrixCounters &since, const MatrixCounters &before,
                                  const MatrixCounters &after, double seconds);

// The line the matrix dialog shows while sending. Translated.
QString matrixThroughputText(const MatrixThroughput &throughput);
