#pragma once
// Order submission: the submit command's checks on the interface thread, the
// worker that fills and submits the shop's order form, and the recording of
// a submitted order (history row, personal record, settings, watched sets).
#include "core/workflows/workflow_context.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

namespace corvala {

class MainState;

// Two submissions must lie more than this far apart.
inline constexpr qint64 kSubmissionSpacingSeconds = 5 * 60;
// RAND_ID's default: 2000-01-01 00:00 China time.
inline constexpr qint64 kNoSubmissionYet = 946656000;

// The leading-integer rule for 64-bit values (times since 1970).
qint64 leadingInteger64(QStringView text);

// Whether a submission at `now` keeps the spacing to the last successful one
// (RAND_ID). A stored time in the future blocks until 5 minutes after it.
bool submissionSpacingAllows(qint64 lastSubmission, qint64 now);

// The submit button (ctl::SubmitButton). Returns true when the checks passed (the window is then in
// order-browsing mode, and the worker was started when the server is known).
bool onSubmitCommand(MainState &state, WorkflowContext &context);

// The form fields in the order they are filled, for the build.
QList<QPair<QString, QString>> orderFormFields(const MainState &state);

// The worker. Returns true when the order was recorded.
bool submissionWorker(MainState &state, WorkflowContext &context, PageExchange &exchange);

// Records a submitted order (steps after the answer arrived): local order
// file, personal record, browsing state, history row, SUBMIT_ORDER, RAND_ID,
// watched sets, emptied YP_SET, mode and filter, and the success message.
void recordSubmittedOrder(MainState &state, WorkflowContext &context, const QString &orderNumber);

} // namespace corvala
