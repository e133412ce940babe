/*
 * Builds a fixed tree of menus, submenus, items and separators, and finds its actions again by
 * object name. The constructor adds the top-level menus from left to right; a submenu or item is
 * hung under a parent looked up by its chain of names, so a parent has to be added before its
 * children. The lookups keep no index of their own: they walk Qt's live action lists from the bar
 * down and see the tree as it stands at the moment of the call.
 */
#include "gui/main_menu_bar.h"

#include <QAction>
#include <QMenu>
#include <functional>

namespace tallymar::gui {

namespace {
// Every item is visible, enabled and without a keyboard shortcut or a marked letter.
void settle(QAction* action, const QString& name, const QString& caption) {
  // The object name is the key that childNamed, item and find compare; a caption may change
  // without affecting them.
  action->setObjectName(name);
  action->setText(MainMenuBar::shownAsIs(caption));
  action->setShortcut(QKeySequence());
  action->setVisible(true);
  action->setEnabled(true);
}

// Looks at one level only and does not descend; with equal names the earlier action wins.
QAction* childNamed(const QList<QAction*>& actions, const QString& name) {
  for (QAction* a : actions)
    if (a->objectName() == name) return a;
  return nullptr;
}

// Appends to the caller's list depth first, so a submenu's commands come where the submenu stands:
// under MIinstellingen the MICAMT053 items precede MIafschriftNRinstel.
void collectCommands(const QList<QAction*>& actions, QStringList& names) {
  for (QAction* a : actions) {
    // The menu test has to come first: an action that opens a submenu is no separator either and
    // would otherwise be listed as a command.
    if (a->menu()) collectCommands(a->menu()->actions(), names);
    else if (!a->isSeparator()) names << a->objectName();
  }
}
}  // namespace

MainMenuBar::MainMenuBar(QWidget* parent) : QMenuBar(parent) {
  setObjectName("MainMenuBar");
  // Keeps the bar inside the window on platforms such as macOS, where Qt would otherwise hand it
  // to the system's own menu bar.
  setNativeMenuBar(false);
  Untitled0();
  Untitled1();
  Untitled2();
  Untitled3();
  Untitled4();
}

QString MainMenuBar::shownAsIs(const QString& caption) {
  QString literal = caption;
  // Qt draws "&&" as one "&", so "A & B" becomes "A && B". Pass each caption through once only: a
  // second pass would double the marks again.
  literal.replace('&', QStringLiteral("&&"));
  return literal;
}

void MainMenuBar::Untitled0() {
  addNamedMenu("FileMenu", "Bestand");
  addNamedItem({"FileMenu"}, "MexportDatabase", "Export database");
  addNamedItem({"FileMenu"}, "MimportDatabase", "Import database");
  addSeparatorItem({"FileMenu"}, "UntitledSeparator");
  // An explicit role replaces Qt's default, which guesses the role from the caption's text.
  addNamedItem({"FileMenu"}, "FileQuit", "Einde")->setMenuRole(QAction::QuitRole);
}

void MainMenuBar::Untitled1() {
  addNamedMenu("MIanalyse", "Analyse");
  const QStringList m{"MIanalyse"};
  addNamedItem(m, "MIinfoBANKfile", "Info bankbestand");
  addNamedItem(m, "MIsmartfilter", "Smartfilter");
  addSeparatorItem(m, "MIstreep1");
  addNamedItem(m, "MItoonTransactiesDetails", "Transactiedetails");
  addNamedItem(m, "MItransPerPartyIBAN", "Som per tegenrekening");
  addNamedItem(m, "MItegenrekeningPerPeriode", "Tegenrekening per periode");
  addNamedItem(m, "MIsaldoRek", "Saldo details per afschrift");
  addSeparatorItem(m, "MIstreep3");
  addNamedItem(m, "MIbenfordLaw", "Benford Law");
  addNamedItem(m, "MIdayofweek", "Dag van de week");
  addNamedItem(m, "MIdoubleUseIBAN", "Dubbel gebr. tegenrekening");
  addNamedItem(m, "MInameAndDoubeIBAN", "Naam en aantal tegenrekeningen");
  addNamedItem(m, "MIinvalidIBAN", "Ongeldige IBANs");
  addNamedItem(m, "MIDoubleTransactions", "Dubbele transacties");
  // Position follows the order of the calls, not the name: MIstreep3 stands above MIstreep2.
  addSeparatorItem(m, "MIstreep2");
  addNamedItem(m, "MIGrapverloop", "Grafisch verloop");
  addNamedItem(m, "MIGrapBijAf", "Grafisch bij / af per maand");
}

void MainMenuBar::Untitled2() {
  addNamedMenu("MIbewerken", "Bewerken");
  addNamedItem({"MIbewerken"}, "MIafschriftnumDAG", "Afschriftnr op dagniveau");
  addNamedItem({"MIbewerken"}, "MIbeheerBANKrekeningen", "Beheer bankrekeningen");
  addNamedItem({"MIbewerken"}, "MIconverteerValuta", "Converteer valuta");
}

void MainMenuBar::Untitled3() {
  addNamedMenu("MIinstellingen", "Instellingen");
  // The submenu must exist before its items: they resolve their path through menuAt and use the
  // result at once.
  addNamedSubmenu({"MIinstellingen"}, "MIsoortCAMT", "Soort CAMT053 / MT940 export");
  const QStringList variants{"MIinstellingen", "MIsoortCAMT"};
  // These items are checkable but share no QActionGroup, so Qt does not untick the others when one
  // is ticked; the code that sets the choice has to do so.
  addNamedItem(variants, "MICAMT053B01", "ING Bank (NL)", true);
  addNamedItem(variants, "MICAMT053B02", "ABN AMRO Bank (NL)", true);
  addNamedItem(variants, "MICAMT053B03", "Rabobank (NL)", true);
  addNamedItem(variants, "MICAMT053B05", "SNS / ASN (NL)", true);
  addNamedSubmenu({"MIinstellingen"}, "MIexportdatumsoort", "Datum export soort");
  const QStringList dates{"MIinstellingen", "MIexportdatumsoort"};
  addNamedItem(dates, "MIdatumEXPsoortBOEK", "Boekdatum", true);
  addNamedItem(dates, "MIdatumEXPsoortRENTE", "Rentedatum", true);
  addNamedItem({"MIinstellingen"}, "MIafschriftNRinstel", "Afschriftnummer instellen");
}

void MainMenuBar::Untitled4() {
  addNamedMenu("MIinfo", "Info");
  addNamedItem({"MIinfo"}, "MIinfoshow", "Info");
}

QMenu* MainMenuBar::addNamedMenu(const QString& name, const QString& caption) {
  auto* menu = new QMenu(this);
  menu->setObjectName(name);
  // The name goes on the menu's own action as well, since the lookups compare actions and not
  // QMenu objects.
  settle(menu->menuAction(), name, caption);
  addMenu(menu);
  return menu;
}

QMenu* MainMenuBar::addNamedSubmenu(const QStringList& parentPath, const QString& name, const QString& caption) {
  QMenu* parent = menuAt(parentPath);
  auto* menu = new QMenu(parent);
  menu->setObjectName(name);
  settle(menu->menuAction(), name, caption);
  parent->addMenu(menu);
  return menu;
}

QAction* MainMenuBar::addNamedItem(const QStringList& parentPath, const QString& name, const QString& caption,
                                   bool checkable) {
  QMenu* parent = menuAt(parentPath);
  auto* action = new QAction(parent);
  settle(action, name, caption);
  action->setCheckable(checkable);
  action->setChecked(false);
  parent->addAction(action);
  return action;
}

QAction* MainMenuBar::addSeparatorItem(const QStringList& parentPath, const QString& name) {
  // A separator is the item with the caption "-"; Qt draws the caption of a
  // separator as a section heading, so the line carries no text of its own.
  QAction* separator = addNamedItem(parentPath, name, QString());
  // Added as a named item first, so find can reach it; the flag then makes collectCommands pass
  // over it.
  separator->setSeparator(true);
  return separator;
}

QMenu* MainMenuBar::menuAt(const QStringList& path) const {
  // Gives nullptr for an unknown path and also for a path that ends at a plain item.
  QAction* a = find(path);
  return a ? a->menu() : nullptr;
}

QAction* MainMenuBar::find(const QStringList& path) const {
  QList<QAction*> level = actions();
  QAction* found = nullptr;
  for (const QString& name : path) {
    found = childNamed(level, name);
    if (!found) return nullptr;
    // A plain item yields an empty level, so a path that goes on below it ends in nullptr. An
    // empty path never enters the loop and gives nullptr too.
    level = found->menu() ? found->menu()->actions() : QList<QAction*>();
  }
  return found;
}

QAction* MainMenuBar::item(const QString& name) const {
  // A std::function, because the lambda calls itself by name. Each action is compared before its
  // submenu is entered, so the first match in menu order is returned.
  std::function<QAction*(const QList<QAction*>&)> search = [&](const QList<QAction*>& level) -> QAction* {
    for (QAction* a : level) {
      if (a->objectName() == name) return a;
      if (a->menu())
        if (QAction* inner = search(a->menu()->actions())) return inner;
    }
    return nullptr;
  };
  return search(actions());
}

QStringList MainMenuBar::commandNames() const {
  QStringList names;
  collectCommands(actions(), names);
  return names;
}

}  // namespace tallymar::gui
