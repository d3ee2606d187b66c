// Milliseconds from a day answer of 1440 one-minute fragments reaching the
// playback page to the finished replot of its timeline, and per bar.
#include <QApplication>
#include <QDateEdit>
#include <QTreeWidgetItem>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "timebarplot.h"
#include "ui/frmvod/frmvod.h"
#include "ui/frmvod/frmvodform.h"

namespace {

constexpr int kFragments = 1440;

class BenchPage : public FrmVod
{
public:
    BenchPage()
    {
        QTreeWidgetItem *item = addDeviceItem(getTreeGroupItem(QStringLiteral("Default")), QStringLiteral("cam"),
                                              QStringLiteral("SN-BENCH"));
        item->setCheckState(0, Qt::Checked);
        dayQueryId = 1;
    }
    void answer(const QVariant &list)
    {
        onVodQueryDay(QStringLiteral("SN-BENCH"), dayQueryId, list);
        ui->timeBar->repaint();
    }
    unsigned bars() const { return ui->timeBar->getBarsSize(); }
};

QVariant dayAnswer(const QDate &day)
{
    QList<VodFragment> list;
    const QDateTime midnight(day, QTime(0, 0));
    for (int i = 0; i < kFragments; ++i) {
        list.append(VodFragment{midnight.addSecs(i * 60), midnight.addSecs(i * 60 + 50)});
    }
    return QVariant::fromValue(list);
}

void BM_DayAnswerToReplot(benchmark::State &state)
{
    BenchPage page;
    page.resize(1187, 722);
    page.show();
    QCoreApplication::processEvents();
    const QDate day = QDate::currentDate().addDays(-1);
    page.findChild<QDateEdit *>(QStringLiteral("dateEdit"))->setDate(day);
    const QVariant list = dayAnswer(day);
    double totalMs = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        page.answer(list);
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - begin).count();
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    if (page.bars() != unsigned(kFragments)) {
        state.SkipWithError("not every fragment became a bar");
        return;
    }
    const double perAnswer = totalMs / double(state.iterations());
    state.counters["ms_per_answer"] = perAnswer;
    state.counters["us_per_bar"] = perAnswer * 1000.0 / kFragments;
}
BENCHMARK(BM_DayAnswerToReplot)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
