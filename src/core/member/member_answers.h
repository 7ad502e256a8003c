#pragma once
// The shop server's answers to a member's requests, read into plain values on
// the worker thread that received them. The interface thread applies a value
// in one step (MainState), so no half-read page ever meets the window state.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvala {

// The login page's answer tables: "return_mem_info", and with it
// "return_mem_order" and "return_already_set".
struct LoginAnswer {
    bool hasInfo = false;                      // the member table arrived (else: no usable page)
    bool success = false;                      // it says login_success
    QString failText;                          // login_fail, the server's reason
    QString cardId;                            // card_id
    QString name;                              // mem_name
    QString telephone;                         // mem_tel
    QString cardCapacity;                      // card_rl + "G"
    QString agentCapacity;                     // proxy_rl + "G" (an agent's sub-card)
    std::optional<QList<QStringList>> orders;  // the member's orders, when the table came
    std::optional<QList<QStringList>> watched; // the ids of the films ordered before, when the table came
};

// Reads the tables (each absent when its table was missing).
LoginAnswer readLoginAnswer(const std::optional<QList<QStringList>> &info,
                            const std::optional<QList<QStringList>> &orders,
                            const std::optional<QList<QStringList>> &watched);

// What a login answer came to on the interface thread.
struct LoginOutcome {
    bool loggedIn = false;
    // The new password from the password dialog a default password asked
    // for, when the member accepted it.
    std::optional<QString> newPassword;
};

// The order-details page's "get_order_info" table.
struct OrderDetails {
    QString buyerName;       // name
    QString buyerTel;        // tel
    QString buyerAddress;    // addre
    QString remark;          // bz
    QString total;           // zrl + "G"
    int diskSource = 0;      // hd_buy - 1
    int diskCountChoice = 0; // hd_count - 1
    int diskSizeChoice = 0;  // hd_type - 1
    std::vector<int> films;  // yp_set, in the order given
};

OrderDetails readOrderDetails(const QList<QStringList> &rows);

} // namespace corvala
