// The main window after a statement dropped on it was imported, and the question and
// message of the renumbering by day (the open and save dialogs are the desktop's).
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <functional>

#include "shots.h"

namespace {

// Runs `command`; each message box it shows is photographed under the next name and
// answered with the next button.
bool answerBoxes(std::deque<std::pair<QString, QMessageBox::StandardButton>> boxes, const std::function<void()>& command) {
  int shot = 0;
  const int wanted = static_cast<int>(boxes.size());
  QTimer poll;
  poll.setInterval(250);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || boxes.empty()) return;
    poll.stop();
    const auto [name, button] = boxes.front();
    boxes.pop_front();
    shot += shots::shoot(box, name) ? 1 : 0;
    if (QAbstractButton* b = box->button(button)) b->click();
    else box->accept();
    poll.start();
  });
  poll.start();
  command();
  return shot == wanted;
}

bool shootDesk(const shots::Inputs& in) {
  bool ok = true;
  shots::Session s;
  // The generated statement, dropped: imported through the job window.
  s.windows->OpenDroppedFile(s.window.get(), QString::fromStdString(in.statement.string()));
  s.window->updateFileOpen();
  ok &= shots::shoot(s.window.get(), "desk_after_drop");

  ok &= answerBoxes({{"desk_renumber_question", QMessageBox::Yes}, {"desk_renumber_done", QMessageBox::Ok}},
                    [&] { s.windows->RenumberStatementsByDay(s.window.get()); });
  return ok;
}

const shots::Register reg("desk", shootDesk);

}  // namespace
