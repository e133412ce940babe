#include "gui/scope/datepick.h"

#include <QComboBox>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <QDate>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "gui/desktop.h"
#include "gui/pictures.h"
#include "scope/calendar.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {

CivilDate today() {
  const QDate d = QDate::currentDate();
  return {d.year(), d.month(), d.day()};
}

// The fill behind the marked day.
const QColor kMarkFill(0, 102, 204);

// The day grid of the calendar: drawn from the window's popups at every paint.
class DayGrid : public QWidget {
 public:
  explicit DayGrid(WindowDatepick* window, QWidget* parent) : QWidget(parent), window_(window) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(ink);
    const int cw = scope::cellWidth(width());
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const auto& header = scope::weekdayHeader();
    for (int k = 1; k <= 7; ++k) p.drawText(k * cw - 20, 15, QString::fromStdString(header[static_cast<size_t>(k - 1)]));
    p.setFont(font());
    const scope::MonthGrid grid{window_->iStartDay, window_->iDagenMaand};
    const std::optional<int> marked = window_->markedDay();
    for (int day = 1; day <= grid.iDagenMaand; ++day) {
      const scope::Point at = scope::dayPosition(grid, day, cw);
      const QString number = QString::number(day).rightJustified(2, QChar('0'));
      if (day == marked) {
        // The field's date stands out: its number white on the highlight colour.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kMarkFill);
        p.drawRoundedRect(window_->dayBox(day), 4, 4);
        p.setPen(Qt::white);
        p.setFont(bold);
        p.drawText(at.x, at.y, number);
        p.setFont(font());
        p.setPen(ink);
        continue;
      }
      p.drawText(at.x, at.y, number);
    }
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    window_->CanvasDate_MouseUp(at.x(), at.y());
  }

 private:
  WindowDatepick* window_;
};

}  // namespace

QString todayIso() { return QString::fromStdString(formatIsoDate(today())); }

// ---- the date field ----

namespace {
QString text(int64_t number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

std::optional<CivilDate> typed(const QString& text) { return parseIsoDate(text.trimmed().toStdString()); }
}  // namespace

DatepickField::DatepickField(QWidget* parent) : QWidget(parent), sTaal("NL") {
  editor_ = new QLineEdit(this);
  editor_->setObjectName("dateText");
  editor_->setMaxLength(10);
  button_ = new QToolButton(this);
  button_->setObjectName("calendarButton");
  // Reached by Tab after the date it belongs to: Space opens the calendar.
  button_->setFocusPolicy(Qt::TabFocus);
  button_->setAutoRaise(true);
  const QPixmap icon = date1();
  if (!icon.isNull()) button_->setIcon(QIcon(icon));
  else button_->setText("...");
  button_->setToolTip(text(483));
  button_->setAccessibleName(text(483));
  setFocusProxy(editor_);
  connect(editor_, &QLineEdit::textChanged, this, [this] {
    if (const auto date = typed(editor_->text())) datum_ = QString::fromStdString(formatIsoDate(*date));
    showValidity();
  });
  connect(button_, &QToolButton::clicked, this, &DatepickField::openCalendar);
  setDatum(QString());
}

QString DatepickField::sDatum() const { return typedDate().value_or(datum_); }

std::optional<QString> DatepickField::typedDate() const {
  if (const auto date = typed(editor_->text())) return QString::fromStdString(formatIsoDate(*date));
  return std::nullopt;
}

QString DatepickField::typedText() const { return editor_->text(); }

void DatepickField::setDatum(const QString& isoDate) {
  const auto date = parseIsoDate(isoDate.toStdString(), /*prefixOnly=*/true);
  datum_ = QString::fromStdString(formatIsoDate(date ? *date : today()));
  editor_->setText(datum_);
}

void DatepickField::focusText() {
  editor_->setFocus(Qt::OtherFocusReason);
  editor_->selectAll();
}

void DatepickField::showValidity() {
  // A text that is no date (yet) shows red; the host says what is wrong on OK.
  QPalette p = palette();
  if (!typedDate()) p.setColor(QPalette::Text, QColor(0xC0, 0x00, 0x00));
  editor_->setPalette(p);
}

void DatepickField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = height();
  button_->setGeometry(width() - h, 0, h, h);
  button_->setIconSize(QSize(h - 6, h - 6));
  editor_->setGeometry(0, 0, width() - h - 2, h);
}

void DatepickField::openCalendar() {
  if (!isEnabled()) return;
  // The calendar's content area starts at the field's left edge, one pixel below it.
  const QPoint below = mapToGlobal(QPoint(0, height() + 1));
  DatePickerModule::DPiXtop = below.x();
  DatePickerModule::DPiYtop = below.y();
  DatePickerModule::DPdate = *parseIsoDate(sDatum().toStdString());
  bool picked = false;
  {
    WindowDatepick calendar(sTaal, window());
    picked = calendar.exec() == QDialog::Accepted;
  }
  // Closed without a choice, the field keeps what it shows, typed text included.
  if (picked) setDatum(QString::fromStdString(formatIsoDate(DatePickerModule::DPdate)));
}

// ---- the calendar ----

WindowDatepick::WindowDatepick(const QString& language, QWidget* parent) : QDialog(parent) {
  setWindowTitle(text(480));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  // White with black days; in the dark appearance the window's own dark colours,
  // as every other window of the program takes them.
  if (!Desktop().darkAppearance()) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
  }
  setAutoFillBackground(true);

  QFont bold = font();
  bold.setBold(true);
  PMmaand = new QComboBox(this);
  PMmaand->setObjectName("PMmaand");
  PMmaand->setGeometry(20, 16, 118, 24);
  PMmaand->setFont(bold);
  CanvasDate = new DayGrid(this, this);
  CanvasDate->setObjectName("CanvasDate");
  CanvasDate->setGeometry(20, 52, 258, 142);
  CanvasDate->setFocusPolicy(Qt::NoFocus);
  PMjaar = new QComboBox(this);
  PMjaar->setObjectName("PMjaar");
  PMjaar->setGeometry(160, 16, 118, 24);
  PMjaar->setFont(bold);
  setTabOrder(PMmaand, PMjaar);

  // Open: the month names of the language, then the handed-over month and year. A
  // year outside the list shows its nearest year, so the grid always has a month.
  const CivilDate start = DatePickerModule::DPdate;
  opened_ = start;
  for (const auto& name : scope::monthNames(language.toStdString())) PMmaand->addItem(QString::fromStdString(name));
  for (const auto& year : scope::yearRows()) PMjaar->addItem(QString::fromStdString(year));
  PMmaand->setCurrentIndex(std::clamp(start.month, 1, 12) - 1);
  PMjaar->setCurrentIndex(scope::yearRow(start.year));
  PMmaand_Change();
  connect(PMmaand, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMmaand_Change);
  connect(PMjaar, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMmaand_Change);

  setFixedSize(298, 206);
  setGeometry(static_cast<int>(DatePickerModule::DPiXtop), static_cast<int>(DatePickerModule::DPiYtop), 298, 206);
}

void WindowDatepick::PMmaand_Change() {
  CURdate = {scope::kFirstYear + PMjaar->currentIndex(), PMmaand->currentIndex() + 1, 1};
  const scope::MonthGrid grid = scope::monthGrid(CURdate.year, CURdate.month);
  iStartDay = grid.iStartDay;
  iDagenMaand = grid.iDagenMaand;
  CanvasDate->update();
}

std::optional<int> WindowDatepick::markedDay() const {
  if (opened_.year != CURdate.year || opened_.month != CURdate.month) return std::nullopt;
  if (opened_.day < 1 || opened_.day > iDagenMaand) return std::nullopt;
  return opened_.day;
}

QRect WindowDatepick::dayBox(int day) const {
  QFont bold = CanvasDate->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const scope::Point at =
      scope::dayPosition({iStartDay, iDagenMaand}, day, scope::cellWidth(CanvasDate->width()));
  return QRect(at.x - 4, at.y - metrics.ascent() - 2, metrics.horizontalAdvance("00") + 8, metrics.height() + 4);
}

void WindowDatepick::CanvasDate_MouseUp(int x, int y) {
  const auto day = scope::dayAt({iStartDay, iDagenMaand}, x, y, scope::cellWidth(CanvasDate->width()));
  if (!day) return;
  CURdate.day = *day;
  DatePickerModule::DPdate = CURdate;
  accept();
}

}  // namespace tallymar::gui
