#pragma once
// When an order may be submitted: two submissions of this program must lie
// some minutes apart (RAND_ID in the settings file holds the time of the last
// one).
#include <QStringView>
#include <QtGlobal>

namespace corvala {

// Two submissions must lie more than this far apart.
inline constexpr qint64 kSubmissionSpacingSeconds = 5 * 60;
// RAND_ID's default: 2000-01-01 00:00 China time.
inline constexpr qint64 kNoSubmissionYet = 946656000;

// The leading-integer rule for 64-bit values (times since 1970).
qint64 leadingInteger64(QStringView text);

// Whether a submission at `now` keeps the spacing to the last successful one
// (RAND_ID). A stored time in the future blocks until 5 minutes after it.
bool submissionSpacingAllows(qint64 lastSubmission, qint64 now);

} // namespace corvala
