#pragma once

// The search options window: regions, genres and picture formats to combine
// into one filter. Modeless and top-level, so the user can keep it open
// beside the film list; any number of them may be open, all showing and
// changing the one choice that lives as long as the program. OK hands the
// ticked boxes to the choice and lets the caller apply it; Cancel drops the
// single ticks (but not what a group button already did to the choice).
//
// Typical use from the main window:
//   auto *w = new CSearchOptionDlg(controller.searchChoice(),
//                                  [&controller] { controller.onSearchOptionsConfirmed(); }, &state);
//   w->showAndRaise();

#include <QDialog>

#include <functional>
#include <map>

class QCheckBox;
class QPushButton;

namespace corvala {

class SearchOptionChoice;

class CSearchOptionDlg : public QDialog {
    Q_OBJECT

public:
    // choice must live as long as lifetime (when given): the window closes
    // itself, without touching the choice, when lifetime goes away.
    CSearchOptionDlg(SearchOptionChoice &choice, std::function<void()> onConfirmed, QObject *lifetime = nullptr);

    // Shows the window centred on the screen and brings it to the front.
    void showAndRaise();

    QCheckBox *checkBox(int id) const;
    QPushButton *groupButton(int id) const;
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void accept() override;

private:
    void onGroupButton(int groupId);
    // Shows the choice in the boxes of one group (0: every group).
    void loadBoxes(int groupId);

    SearchOptionChoice *m_choice;
    std::function<void()> m_onConfirmed;
    std::map<int, QCheckBox *> m_boxes;
    std::map<int, QPushButton *> m_groupButtons;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace corvala
