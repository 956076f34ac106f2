#pragma once
#include "loopback_server.h"

#include <QtTest>

// The four ways a server hangs a read, as rows of a test table: column
// "what" names the hang, column "reason" what the read's error then says
// (empty for the endless body, which meets the time or the size limit first).
inline void addHangingAnswerRows()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("accepts and never answers") << "never"
                                               << "time-out";
    QTest::newRow("head, then nothing") << "head"
                                        << "no data for";
    QTest::newRow("a byte every 4 s (scaled)") << "drip"
                                               << "not done within";
    QTest::newRow("endless body") << "endless"
                                  << "";
}

// The answer made to hang as `what` says; the drip's interval is scaled as
// the read limits are (TELVANTO_READ_LIMIT_SCALE).
inline HttpResponse hangingAnswer(HttpResponse answer, const QString &what, double limitScale)
{
    answer.neverAnswer = what == "never";
    answer.stallAfterHead = what == "head";
    answer.dripIntervalMs = what == "drip" ? int(4000 * limitScale) : 0;
    answer.streamedBodySize = what == "endless" ? (qint64(1) << 40) : 0;
    return answer;
}
