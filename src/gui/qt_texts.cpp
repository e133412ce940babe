#include "gui/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace tallymar::gui {

bool UseQtTextsFor(const std::string& languageCode) {
  // One translator for the whole run, swapped on every language change so an older
  // language's captions never shadow the new ones.
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  auto translator = std::make_unique<QTranslator>();
  const QString name = "qtbase_" + QString::fromStdString(languageCode).toLower();
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

QLocale LocaleFor(const std::string& languageCode) {
  QLocale locale(QLocale::Dutch, QLocale::Netherlands);
  if (languageCode == "EN") locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
  if (languageCode == "DE") locale = QLocale(QLocale::German, QLocale::Germany);
  if (languageCode == "FR") locale = QLocale(QLocale::French, QLocale::France);
  // Grouped digits also where a locale's defaults would leave them out.
  locale.setNumberOptions(QLocale::DefaultNumberOptions);
  return locale;
}

}  // namespace tallymar::gui
