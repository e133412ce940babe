// Takes pictures of the program's windows as a user sees them, on a real X server
// (scripts/screenshots runs it under Xvfb), into OUT_FOLDER. Each group of windows
// lives in its own file of this folder and adds itself to the table below.
//
//   take_screenshots OUT_FOLDER STATEMENT_FILE [GROUP...]
//
// TALLYMAR_SHOTS_FONT_PT sets the desktop font's size in points for the whole run.
#include "shots.h"

#include <QApplication>
#include <QDate>
#include <QEventLoop>
#include <QFont>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <charconv>
#include <filesystem>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/startup.h"
#include "gui/drawings.h"
#include "gui/screen_fit.h"
#include "gui/support/support_windows.h"
#include "store/job/facade.h"
#include "store/program/modules.h"

namespace shots {
namespace {
QString g_out;
QString g_prefix;  // begins every picture's name while a group runs again

std::map<std::string, Group>& groups() {
  static std::map<std::string, Group> table;
  return table;
}

bool save(const QPixmap& picture, const QString& name) {
  const QString path = g_out + "/" + g_prefix + name + ".png";
  const bool ok = picture.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}
}  // namespace

Register::Register(const char* name, Group group) { groups().emplace(name, std::move(group)); }

bool shootEveryGroup(const Inputs& in, const QString& prefix) {
  bool ok = true;
  const QString before = g_prefix;
  const QPalette palette = QApplication::palette();
  for (const auto& [name, group] : groups()) {
    // The groups that run the others, and the one that runs at other sizes itself.
    if (name == "dark" || name == "scale2" || name == "sizes") continue;
    g_prefix = prefix;
    ok &= group(in);
    QApplication::setPalette(palette);
  }
  g_prefix = before;
  return ok;
}

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool shoot(QWidget* w, const QString& name) {
  settle(300);
  return save(w->screen()->grabWindow(w->winId()), name);
}

bool shootArea(QScreen* screen, const QRect& area, const QString& name) {
  settle(300);
  return save(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
}

bool shootFramed(QWidget* w, const QString& name) {
  settle(300);
  // The window manager frames a window a moment after it shows: its title bar is
  // waited for (two seconds at most). A frame that still reads as nothing, or lies
  // elsewhere, gives the window itself.
  for (int waited = 0; waited < 2000 && w->frameGeometry().top() >= w->geometry().top(); waited += 50) settle(50);
  const QRect frame = w->frameGeometry();
  return shootArea(w->screen(), frame.contains(w->geometry()) ? frame : w->geometry(), name);
}

void whenModal(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(30);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start();
}

AnswerMessages::AnswerMessages(const QString& name) {
  poll_.setInterval(100);
  QObject::connect(&poll_, &QTimer::timeout, [this, name] {
    auto* messages = qobject_cast<tallymar::gui::WindowError*>(QApplication::activeModalWidget());
    if (!messages || !messages->isVisible()) return;
    poll_.stop();
    shot_ = shoot(messages, name);
    messages->PBok->click();
  });
  poll_.start();
}

void whenMessageBox(std::function<void(QMessageBox*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(30);
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, act, waited] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
      if ((*waited += poll->interval()) < 10000) return;
      std::printf("FAILED: no message box came\n");
    } else {
      act(box);
    }
    poll->stop();
    poll->deleteLater();
  });
  poll->start();
}

std::string amountText(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
  return std::string(buffer, end);
}

void useLanguage(Session& s, const char* language) {
  for (int i = 0; i < 5 && RIVIruFUNCT::sTaal != language; ++i) s.window->BBtaal->click();
}

bool savePicture(const QPixmap& picture, const QString& name) { return save(picture, name); }

void setBooking(tallymar::db::RowInserter& rows, const char* account, QDate day, const char* direction, double amount,
                const char* currency) {
  const std::string date = day.toString(Qt::ISODate).toStdString();
  rows.set("StmtIBAN", account);
  rows.set("StmtElctrncSeqNb", std::to_string(day.month()));
  rows.set("BookgDt", date);
  rows.set("ValDt", date);
  rows.set("CdtDbtInd", direction);
  rows.set("Amt", amountText(amount));
  rows.set("StmtCcy", currency);
}

bool beginNewDataSet(tallymar::db::Connection& db) {
  CAMTMT940class facade;
  facade.fDatabase = RIVIruFUNCT::DataSetFile();
  facade.CreateDatabase();
  if (!db.open(RIVIruFUNCT::DataSetFile(), false)) return false;
  db.begin();
  return true;
}

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(45, 45, 48));
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  p.setColor(QPalette::Base, QColor(30, 30, 32));
  p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(60, 60, 64));
  p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

Session::Session() : windows(std::make_unique<tallymar::gui::ProgramWindows>()) {
  const auto started = tallymar::app::RunHeadlessStartup();
  window = std::make_unique<tallymar::gui::Hoofdscherm>(*windows, desktop);
  window->Event_Open(started);
  window->move(40, 40);
  window->show();
}

}  // namespace shots

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: take_screenshots OUT_FOLDER STATEMENT_FILE [GROUP...]\n");
    return 2;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // As the program names itself: a message box without a title of its own shows it.
  QApplication::setApplicationName("Tallymar");
  // The desktop font of the run, as a larger one a user chose would be.
  if (const QByteArray points = qgetenv("TALLYMAR_SHOTS_FONT_PT"); !points.isEmpty()) {
    QFont font = QApplication::font();
    font.setPointSizeF(points.toDouble());
    QApplication::setFont(font);
  }
  QApplication::setWindowIcon(tallymar::gui::ApplicationIcon());
  tallymar::gui::KeepWindowsOnScreen();
  shots::g_out = QString::fromLocal8Bit(argv[1]);
  shots::Inputs inputs{argv[2], {}};
  if (const auto mt940 = inputs.statement.parent_path() / "statement.sta"; std::filesystem::exists(mt940))
    inputs.mt940 = mt940;
  bool ok = true;
  for (const auto& [name, group] : shots::groups()) {
    bool wanted = argc == 3;
    for (int i = 3; i < argc; ++i) wanted |= name == argv[i];
    if (!wanted) continue;
    const QPalette palette = QApplication::palette();
    ok &= group(inputs);
    QApplication::setPalette(palette);
  }
  return ok ? 0 : 1;
}
