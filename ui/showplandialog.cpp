/*
 * Edits a playlist and a weekly schedule in two tables whose cells are live editors. showPlan()
 * copies the project into shown and fills the tables from it. A change in an editor runs
 * readBack(), which rebuilds the plan from the widgets and stores it in shown if it differs; the
 * buttons change shown first and then refill the table. Both ways end in edited(), which lists the
 * problems and emits planEdited(). The filling flag keeps readBack() quiet while code sets the
 * editors, since the widgets and shown need not match then.
 */
#include "ui/showplandialog.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "model/showfile.h"
#include "render/transitions.h"
#include "ui/panelwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The values are column indexes, so their order must match the label lists given to makeTable():
// ETransition is 2 and sits under the third label. readBack() finds its editors by them too.
enum EntryColumn { EScene, ESeconds, ETransition, EMs, EntryColumns };
enum RuleColumn { RName, RDays, RFrom, RTo, RStart, REnd, RPlay, RPriority, RBrightness, RuleColumns };

QStringList headers(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << (qstrcmp(t, "ms") == 0 ? QStringLiteral("ms") : i18n::tr(t));
    return out;
}

QTableWidget *makeTable(const QStringList &labels, const QString &name, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(labels.size()), parent);
    table->setHorizontalHeaderLabels(labels);
    table->setAccessibleName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// A cell editor named after its column and row, for screen readers.
template <typename W> W *cell(QTableWidget *table, int row, int column, W *widget)
{
    // Needs the header labels in place, as the name is built from them: row 2 under "ms" is called
    // "ms 3".
    widget->setAccessibleName(QStringLiteral("%1 %2").arg(table->horizontalHeaderItem(column)->text()).arg(row + 1));
    // The table takes ownership, so editors are created without a parent and go away with their
    // row.
    table->setCellWidget(row, column, widget);
    return widget;
}

QLineEdit *textCell(QTableWidget *table, int row, int column, const QString &text, const QString &placeholder)
{
    auto *edit = cell(table, row, column, new QLineEdit(text));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Falls back to the current row when nothing is selected; that is -1 if there is no current row,
// which callers must test for.
int selectedRow(const QTableWidget *table)
{
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    return ranges.isEmpty() ? table->currentRow() : ranges.first().topRow();
}

// Days are bits, day 1 first: dayBit(1) | dayBit(3) gives the first and third names joined by a
// comma. An empty mask gives an empty text.
QString daysText(quint8 days)
{
    QStringList names;
    for (int d = 1; d <= 7; ++d) {
        if (days & dayBit(d))
            names << dayNames().at(d - 1);
    }
    return names.join(QLatin1Char(','));
}

// The reverse of daysText(). Case and spaces around a word do not matter, and a repeated day sets
// the same bit again. A word that is not a day name is dropped, so a text without known names
// gives 0.
quint8 daysFrom(const QString &text)
{
    quint8 days = 0;
    for (const QString &word : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int index = int(dayNames().indexOf(word.trimmed().toLower()));
        if (index >= 0)
            days |= dayBit(index + 1);
    }
    return days;
}

} // namespace

ShowPlanDialog::ShowPlanDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(i18n::tr("Lịch phát"));
    setAccessibleName(i18n::tr("Lịch phát"));
    auto *column = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    column->addWidget(tabs, 1);

    auto *listPage = new QWidget(tabs);
    auto *listColumn = new QVBoxLayout(listPage);
    auto *flags = new QHBoxLayout;
    loopCheck = new QCheckBox(i18n::tr("Phát lặp lại"), listPage);
    shuffleCheck = new QCheckBox(i18n::tr("Trộn ngẫu nhiên"), listPage);
    for (QCheckBox *box : {loopCheck, shuffleCheck}) {
        box->setAccessibleName(box->text());
        flags->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &ShowPlanDialog::readBack);
    }
    flags->addStretch();
    listColumn->addLayout(flags);
    entries = makeTable(headers({"Cảnh", "Giây", "Chuyển cảnh", "ms"}), i18n::tr("Danh sách phát"), listPage);
    listColumn->addWidget(entries, 1);
    auto *entryButtons = new QHBoxLayout;
    entryButtons->addWidget(makeButton(i18n::tr("+ Thêm"), listPage, [this] {
        PlaylistEntry e;
        // The new entry goes below this row, or at the end if there is none: with row 1 selected
        // it is inserted at 2. The row is read before fillEntries(), which rebuilds the table and
        // loses the selection, and the new entry is selected by number afterwards.
        const int row = selectedRow(entries);
        // Without scenes the id stays empty, and fillEntries() shows it as an unknown scene.
        e.scene = shown.scenes.isEmpty() ? QString() : shown.scenes.first().id;
        shown.playlist.entries.insert(row < 0 ? shown.playlist.entries.size() : row + 1, e);
        fillEntries();
        entries->selectRow(row < 0 ? entries->rowCount() - 1 : row + 1);
        edited();
    }));
    entryButtons->addWidget(makeButton(i18n::tr("Xóa"), listPage, [this] {
        const int row = selectedRow(entries);
        if (row < 0 || row >= shown.playlist.entries.size())
            return;
        shown.playlist.entries.removeAt(row);
        fillEntries();
        edited();
    }));
    entryButtons->addWidget(makeButton(i18n::tr("Đưa lên"), listPage, [this] { moveEntry(-1); }));
    entryButtons->addWidget(makeButton(i18n::tr("Đưa xuống"), listPage, [this] { moveEntry(1); }));
    entryButtons->addStretch();
    for (QPushButton *b : listPage->findChildren<QPushButton *>())
        b->setAccessibleName(b->text());
    listColumn->addLayout(entryButtons);
    tabs->addTab(listPage, i18n::tr("Danh sách phát"));

    auto *rulePage = new QWidget(tabs);
    auto *ruleColumn = new QVBoxLayout(rulePage);
    auto *outsideRow = new QHBoxLayout;
    outsideRow->addWidget(new QLabel(i18n::tr("Ngoài các quy tắc"), rulePage));
    // Positions matter: showPlan() and readBack() treat index 1 as the playlist and index 0 as
    // black.
    outsideCombo = makeChoiceCombo({{QStringLiteral("black"), QStringLiteral("Màn đen")},
                                    {QStringLiteral("playlist"), QStringLiteral("Danh sách phát")}});
    outsideCombo->setAccessibleName(i18n::tr("Ngoài các quy tắc"));
    connect(outsideCombo, &QComboBox::currentIndexChanged, this, &ShowPlanDialog::readBack);
    outsideRow->addWidget(outsideCombo);
    outsideRow->addStretch();
    ruleColumn->addLayout(outsideRow);
    rules = makeTable(
        headers({"Tên", "Ngày trong tuần", "Từ ngày", "Đến ngày", "Bắt đầu", "Kết thúc", "Phát", "Ưu tiên", "Độ sáng"}),
        i18n::tr("Lịch tuần"), rulePage);
    ruleColumn->addWidget(rules, 1);
    auto *ruleButtons = new QHBoxLayout;
    ruleButtons->addWidget(makeButton(i18n::tr("+ Thêm"), rulePage, [this] {
        // Unlike entries, rules are added at the end whatever is selected, and named by count:
        // with two rules present, the new one is "3".
        ScheduleRule r;
        r.name = QStringLiteral("%1").arg(shown.schedule.rules.size() + 1);
        r.start = QStringLiteral("08:00");
        r.end = QStringLiteral("22:00");
        r.play = PlayTarget{PlayTarget::Playlist, QString()};
        shown.schedule.rules.append(r);
        fillRules();
        rules->selectRow(rules->rowCount() - 1);
        edited();
    }));
    ruleButtons->addWidget(makeButton(i18n::tr("Xóa"), rulePage, [this] {
        const int row = selectedRow(rules);
        if (row < 0 || row >= shown.schedule.rules.size())
            return;
        shown.schedule.rules.removeAt(row);
        fillRules();
        edited();
    }));
    ruleButtons->addStretch();
    for (QPushButton *b : rulePage->findChildren<QPushButton *>())
        b->setAccessibleName(b->text());
    ruleColumn->addLayout(ruleButtons);
    tabs->addTab(rulePage, i18n::tr("Lịch tuần"));

    problems = new QLabel(this);
    problems->setObjectName(QStringLiteral("planProblems"));
    problems->setWordWrap(true);
    problems->setStyleSheet(QStringLiteral("color:#ffb020;"));
    column->addWidget(problems);
    // There is no OK or Cancel, because changes are handed over as they are made. Close has the
    // reject role, hence the rejected signal.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(860, 520);
}

void ShowPlanDialog::showPlan(const Project &project)
{
    shown = project;
    // Setting these controls emits their signals while the tables still hold the previous plan; a
    // readBack() now would overwrite the new plan with the old rows.
    filling = true;
    loopCheck->setChecked(project.playlist.loop);
    shuffleCheck->setChecked(project.playlist.shuffle);
    outsideCombo->setCurrentIndex(project.schedule.outside == PlayTarget::Playlist ? 1 : 0);
    filling = false;
    fillEntries();
    fillRules();
    showProblems();
}

void ShowPlanDialog::fillEntries()
{
    // The former value is restored at the end, so a caller that has already set filling keeps it
    // set.
    const bool was = filling;
    filling = true;
    // Going through zero rows removes the old editors, and the selection with them.
    entries->setRowCount(0);
    entries->setRowCount(int(shown.playlist.entries.size()));
    for (int row = 0; row < shown.playlist.entries.size(); ++row) {
        const PlaylistEntry &e = shown.playlist.entries.at(row);
        auto *scene = cell(entries, row, EScene, new QComboBox);
        for (const Scene &s : shown.scenes)
            scene->addItem(s.name, s.id);
        if (scene->findData(e.scene) < 0) // a deleted scene stays visible until it is replaced
            scene->addItem(QStringLiteral("? %1").arg(e.scene), e.scene);
        scene->setCurrentIndex(scene->findData(e.scene));
        auto *seconds = cell(entries, row, ESeconds, new QDoubleSpinBox);
        seconds->setRange(0, kMaxEntrySeconds);
        seconds->setDecimals(1);
        seconds->setValue(e.seconds);
        auto *transition = cell(entries, row, ETransition, new QComboBox);
        transition->addItem(i18n::tr("Của dự án"), QString());
        for (const auto &choice : transitions::choices())
            transition->addItem(i18n::translate(choice.second), choice.first);
        // A transition that is not offered gives -1 here, and std::max turns that into the first
        // item, the project's own.
        transition->setCurrentIndex(std::max(0, transition->findData(e.transition)));
        auto *ms = cell(entries, row, EMs, new QSpinBox);
        // -1 is the lowest value, where a spin box shows its special text, so it stands for the
        // project's setting; 0 remains a real duration.
        ms->setRange(-1, limits::kTransitionMaxMs);
        ms->setSpecialValueText(i18n::tr("Của dự án"));
        ms->setValue(e.ms);
        // Connected after the values are set. The combo boxes report at once, but the spin boxes
        // wait for Enter or the loss of focus, so typing 1500 is one change and not four.
        connect(scene, &QComboBox::currentIndexChanged, this, &ShowPlanDialog::readBack);
        connect(transition, &QComboBox::currentIndexChanged, this, &ShowPlanDialog::readBack);
        connect(seconds, &QDoubleSpinBox::editingFinished, this, &ShowPlanDialog::readBack);
        connect(ms, &QSpinBox::editingFinished, this, &ShowPlanDialog::readBack);
    }
    filling = was;
}

void ShowPlanDialog::fillRules()
{
    const bool was = filling;
    filling = true;
    rules->setRowCount(0);
    rules->setRowCount(int(shown.schedule.rules.size()));
    for (int row = 0; row < shown.schedule.rules.size(); ++row) {
        const ScheduleRule &r = shown.schedule.rules.at(row);
        QList<QLineEdit *> edits = {
            textCell(rules, row, RName, r.name, QString()),
            textCell(rules, row, RDays, daysText(r.days), QStringLiteral("mon,tue,…")),
            textCell(rules, row, RFrom, r.from, QStringLiteral("2026-12-01")),
            textCell(rules, row, RTo, r.to, QStringLiteral("2026-12-31")),
            textCell(rules, row, RStart, r.start, QStringLiteral("22:00")),
            textCell(rules, row, REnd, r.end, QStringLiteral("02:00")),
        };
        auto *play = cell(rules, row, RPlay, new QComboBox);
        play->addItem(i18n::tr("Danh sách phát"), QStringLiteral("playlist"));
        play->addItem(i18n::tr("Màn đen"), QStringLiteral("black"));
        for (const Scene &s : shown.scenes)
            play->addItem(s.name, QStringLiteral("scene:") + s.id);
        // Items carry the spelling of PlayTarget::text(), which the ones above must match. A
        // target that is not on offer, such as a deleted scene, gets an item of its own, so that
        // reading the table back does not change it.
        if (play->findData(r.play.text()) < 0)
            play->addItem(QStringLiteral("? %1").arg(r.play.scene), r.play.text());
        play->setCurrentIndex(play->findData(r.play.text()));
        auto *priority = cell(rules, row, RPriority, new QSpinBox);
        priority->setRange(-1000, 1000);
        priority->setValue(r.priority);
        auto *brightness = cell(rules, row, RBrightness, new QSpinBox);
        // -1 means no change and shows as the special text; 0 to 100 are percent, so 0 is a real
        // setting.
        brightness->setRange(-1, 100);
        brightness->setSuffix(QStringLiteral(" %"));
        brightness->setSpecialValueText(i18n::tr("Không đổi"));
        brightness->setValue(r.brightness);
        for (QLineEdit *edit : edits)
            connect(edit, &QLineEdit::editingFinished, this, &ShowPlanDialog::readBack);
        connect(play, &QComboBox::currentIndexChanged, this, &ShowPlanDialog::readBack);
        connect(priority, &QSpinBox::editingFinished, this, &ShowPlanDialog::readBack);
        connect(brightness, &QSpinBox::editingFinished, this, &ShowPlanDialog::readBack);
    }
    filling = was;
}

void ShowPlanDialog::readBack()
{
    if (filling)
        return;
    Playlist playlist;
    playlist.loop = loopCheck->isChecked();
    playlist.shuffle = shuffleCheck->isChecked();
    for (int row = 0; row < entries->rowCount(); ++row) {
        PlaylistEntry e;
        // The casts are unchecked: they hold because fillEntries() and fillRules() put exactly
        // these widget types in these columns. A column that gets another kind of editor has to
        // change here too.
        e.scene = static_cast<QComboBox *>(entries->cellWidget(row, EScene))->currentData().toString();
        e.seconds = static_cast<QDoubleSpinBox *>(entries->cellWidget(row, ESeconds))->value();
        e.transition = static_cast<QComboBox *>(entries->cellWidget(row, ETransition))->currentData().toString();
        e.ms = static_cast<QSpinBox *>(entries->cellWidget(row, EMs))->value();
        playlist.entries.append(e);
    }
    Schedule schedule;
    schedule.outside = outsideCombo->currentIndex() == 1 ? PlayTarget::Playlist : PlayTarget::Black;
    auto text = [this](int row, int column) {
        return static_cast<QLineEdit *>(rules->cellWidget(row, column))->text().trimmed();
    };
    for (int row = 0; row < rules->rowCount(); ++row) {
        ScheduleRule r;
        r.name = text(row, RName);
        r.days = daysFrom(text(row, RDays));
        r.from = text(row, RFrom);
        r.to = text(row, RTo);
        r.start = text(row, RStart);
        r.end = text(row, REnd);
        PlayTarget::fromText(static_cast<QComboBox *>(rules->cellWidget(row, RPlay))->currentData().toString(),
                             &r.play);
        r.priority = static_cast<QSpinBox *>(rules->cellWidget(row, RPriority))->value();
        r.brightness = static_cast<QSpinBox *>(rules->cellWidget(row, RBrightness))->value();
        schedule.rules.append(r);
    }
    // Leaving a field without changing it also sends editingFinished. Comparing with shown,
    // entries and rules by their written form, keeps that from becoming an extra undo step.
    if (playlist.loop == shown.playlist.loop && playlist.shuffle == shown.playlist.shuffle &&
        writePlaylist(playlist) == writePlaylist(shown.playlist) &&
        writeSchedule(schedule) == writeSchedule(shown.schedule))
        return;
    shown.playlist = playlist;
    shown.schedule = schedule;
    edited();
}

void ShowPlanDialog::moveEntry(int step)
{
    const int row = selectedRow(entries);
    const int to = row + step;
    // Stops at both ends: row 0 moved by -1 gives -1, and the last of 3 rows moved by 1 gives 3.
    // The row needs its own test, since no selection (-1) moved by 1 would give a valid 0.
    if (row < 0 || to < 0 || to >= shown.playlist.entries.size())
        return;
    shown.playlist.entries.move(row, to);
    fillEntries();
    entries->selectRow(to);
    edited();
}

// showPlan() calls showProblems() directly instead, so that showing a project is not reported as
// an edit.
void ShowPlanDialog::edited()
{
    showProblems();
    emit planEdited(shown.playlist, shown.schedule);
}

void ShowPlanDialog::showProblems()
{
    QStringList lines;
    // Both calls are made for the messages they put in lines. The rules are checked for the
    // present moment in the computer's time zone.
    playableEntries(shown, &lines);
    usableRules(shown, QDateTime::currentMSecsSinceEpoch(), QTimeZone::systemTimeZone(), &lines);
    problems->setText(lines.join(QLatin1Char('\n')));
    problems->setVisible(!lines.isEmpty());
}
