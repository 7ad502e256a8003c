#pragma once
// Small pieces the member workers share: how a wait ended, and a member
// form's answer.
#include "core/exchange/page_exchange.h"

#include <map>
#include <optional>

namespace corvala {

class WorkflowContext;

enum class Arrival {
    Answer,            // the page with the stage's marker table arrived
    PageWithoutAnswer, // a page arrived, but without the marker table
    NoPage,            // time-out or transfer failure
};

// Waits for the stage's answer and tells the three endings apart: only a
// page that never came counts as the server being unreachable.
Arrival waitForAnswer(PageExchange &exchange, int stage, int timeoutMs);

// The same for a member worker: a page that never came marks the program
// offline (on the interface thread). True when a page came, with or without
// the answer.
bool answerArrived(WorkflowContext &context, PageExchange &exchange, int stage);

// A member form's answer: loads url at the stage and reads the answer table
// into a key/value map. Without the table the worker ends silently; an
// answer without successKey shows failCaption with the server's failKey text.
// Nothing when the worker should end (no page, no table, a failure).
std::optional<std::map<QString, QString>> memberAnswer(WorkflowContext &context, PageExchange &exchange, int stage,
                                                       const QString &url, QStringView table, QStringView successKey,
                                                       const QString &failCaption, QStringView failKey);

} // namespace corvala
