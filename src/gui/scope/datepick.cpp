#include "gui/scope/datepick.h"

#include <QComboBox>
#include <QDate>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "gui/desktop.h"
#include "gui/pictures.h"
#include "gui/text_room.h"
#include "scope/calendar.h"

namespace tallymar::gui {

namespace {

CivilDate today() {
  const QDate d = QDate::currentDate();
  return {d.year(), d.month(), d.day()};
}

// The width `popup` needs to show its longest row whole: that text's width, the
// pixel the style keeps clear either side of it, and the frame and arrow round its
// field.
int widthForLongestRow(const QComboBox* popup) {
  int longest = 0;
  for (int i = 0; i < popup->count(); ++i)
    longest = std::max(longest, popup->fontMetrics().horizontalAdvance(popup->itemText(i)));
  QStyleOptionComboBox option;
  option.initFrom(popup);
  option.editable = popup->isEditable();
  option.frame = popup->hasFrame();
  const QRect field = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
  return longest + 2 + (popup->width() - field.width());
}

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
    // Every day alike: no day, today's or the field's, stands out.
    const scope::MonthGrid grid{window_->iStartDay, window_->iDagenMaand};
    for (int day = 1; day <= grid.iDagenMaand; ++day) {
      const scope::Point at = scope::dayPosition(grid, day, cw);
      p.drawText(at.x, at.y, QString::number(day).rightJustified(2, QChar('0')));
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
// The date of a text, or of a date with a time; nothing for a text that is no date.
QString dateOf(const QString& text) {
  const auto date = parseIsoDate(text.toStdString(), /*prefixOnly=*/true);
  return date ? QString::fromStdString(formatIsoDate(*date)) : QString();
}
}  // namespace

DatepickField::DatepickField(QWidget* parent) : QWidget(parent), sTaal("NL") { setFocusPolicy(Qt::NoFocus); }

QString DatepickField::sDatum() const { return datum_.isEmpty() ? todayIso() : datum_; }

void DatepickField::setDatum(const QString& isoDate) {
  datum_ = dateOf(isoDate);
  update();
}

void DatepickField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width();
  const int h = height();
  p.fillRect(0, 0, w, h, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(0, 0, w - 1, h - 1);
  // The icon H - 4 high, 2 pixels inside the right and top edges; without its
  // picture the field shows the date alone.
  const QPixmap icon = date1();
  if (!icon.isNull() && icon.height() > 0 && h > 4) {
    const double ratio = static_cast<double>(icon.width()) / icon.height();
    const int iw = static_cast<int>((h - 2) * ratio);
    if (iw > 0) {
      const QPixmap scaled = icon.scaled(iw, h - 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      p.drawPixmap(w - scaled.width() - 2, 2, scaled);
    }
  }
  if (datum_.isEmpty()) datum_ = todayIso();
  p.drawText(QPointF(0.1 * w, 0.7 * h), datum_);
}

void DatepickField::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DatepickField::mouseReleaseEvent(QMouseEvent*) { openCalendar(); }

void DatepickField::openCalendar() {
  if (!isEnabled()) return;
  // The calendar's content area starts at the field's left edge, one pixel below it.
  const QPoint below = mapToGlobal(QPoint(0, height() + 1));
  DatePickerModule::DPiXtop = below.x();
  DatePickerModule::DPiYtop = below.y();
  DatePickerModule::DPdate = *parseIsoDate(sDatum().toStdString());
  {
    WindowDatepick calendar(sTaal, window());
    calendar.exec();
  }
  // The chosen day, or the field's own date when the calendar closed without one.
  setDatum(QString::fromStdString(formatIsoDate(DatePickerModule::DPdate)));
}

// ---- the calendar ----

WindowDatepick::WindowDatepick(const QString& language, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Untitled");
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
  for (const auto& name : scope::monthNames(language.toStdString())) PMmaand->addItem(QString::fromStdString(name));
  for (const auto& year : scope::yearRows()) PMjaar->addItem(QString::fromStdString(year));
  PMmaand->setCurrentIndex(std::clamp(start.month, 1, 12) - 1);
  PMjaar->setCurrentIndex(scope::yearRow(start.year));
  PMmaand_Change();
  connect(PMmaand, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMmaand_Change);
  connect(PMjaar, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMmaand_Change);

  setFixedSize(298, 206);
  // At a larger desktop font the longest month ("September", "Septembre") needs more
  // than the popup's design width: the popup widens, the year beside it moves on and
  // the window and its day grid grow with them, before the window takes its place
  // below the date field, so that its top-left corner stays there.
  NeedsWidthForRows(PMmaand, widthForLongestRow(PMmaand));
  GrowWithText(this);
  setGeometry(static_cast<int>(DatePickerModule::DPiXtop), static_cast<int>(DatePickerModule::DPiYtop), width(),
              height());
}

void WindowDatepick::PMmaand_Change() {
  CURdate = {scope::kFirstYear + PMjaar->currentIndex(), PMmaand->currentIndex() + 1, 1};
  const scope::MonthGrid grid = scope::monthGrid(CURdate.year, CURdate.month);
  iStartDay = grid.iStartDay;
  iDagenMaand = grid.iDagenMaand;
  CanvasDate->update();
}

void WindowDatepick::CanvasDate_MouseUp(int x, int y) {
  const auto day = scope::dayAt({iStartDay, iDagenMaand}, x, y, scope::cellWidth(CanvasDate->width()));
  if (!day) return;
  CURdate.day = *day;
  DatePickerModule::DPdate = CURdate;
  accept();
}

}  // namespace tallymar::gui
