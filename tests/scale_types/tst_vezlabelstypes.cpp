/*
 * Tests how MTS5Cassete turns a reported number into a cassette type and how MTS5Label ties its
 * list of allowed label types to that cassette. Setting the cassette resets the label type to the
 * list's first entry, and later type changes, index look-ups and copies follow that list. The type
 * names are checked in English and through the Russian translation.
 */
#include "VEzLabelsTypes.h"

#include <QTranslator>
#include <QtTest>

class tst_VEzLabelsTypes : public QObject
{
    Q_OBJECT

private slots:
    void casseteAndLabel_data();
    void casseteAndLabel();
    void typeFromIndex_data();
    void typeFromIndex();
    void names();
    void russianNames();
};

void tst_VEzLabelsTypes::casseteAndLabel_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("cassete");
    QTest::addColumn<QString>("casseteName");
    QTest::addColumn<QStringList>("labelTypes");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index");

    // The list every type gets, for cassette types with no list of their own; No calback is
    // spelled as the code names it.
    const QStringList all{"Labels",  "Series",        "No calback",
                          "No base", "Series labels", "No base series"};
    QTest::newRow("labels, first type") << 0 << 0 << "Labels" << QStringList{"Labels", "No calback"}
                                        << int(ltIncorrect) << int(ltLabels) << 0;
    QTest::newRow("labels, no callback")
        << 0 << 0 << "Labels" << QStringList{"Labels", "No calback"} << int(ltNoCallback)
        << int(ltNoCallback) << 1;
    QTest::newRow("series, no base refused")
        << 1 << 1 << "Series" << QStringList{"Series", "Series labels"} << int(ltNoBase)
        << int(ltSeries) << 0;
    QTest::newRow("series, series labels")
        << 1 << 1 << "Series" << QStringList{"Series", "Series labels"} << int(ltSeriesLabels)
        << int(ltSeriesLabels) << 1;
    QTest::newRow("no base, no base series")
        << 2 << 2 << "No base" << QStringList{"No base", "No base series"} << int(ltNoBaseSeries)
        << int(ltNoBaseSeries) << 1;
    QTest::newRow("no base, labels refused")
        << 2 << 2 << "No base" << QStringList{"No base", "No base series"} << int(ltLabels)
        << int(ltNoBase) << 0;
    QTest::newRow("3 kept, every type")
        << 3 << 3 << "Undefined" << all << int(ltNoBase) << int(ltNoBase) << 3;
    // Reported numbers 0 to 3 are kept, 255 means not installed, and the other numbers shown here,
    // 7, -1 and 254, become 254, named Incorrect.
    QTest::newRow("7 incorrect") << 7 << 254 << "Incorrect" << all << int(ltNoBaseSeries)
                                 << int(ltNoBaseSeries) << 5;
    QTest::newRow("-1 incorrect") << -1 << 254 << "Incorrect" << all << int(ltSeries)
                                  << int(ltSeries) << 1;
    // Asked types outside the cassette's list, such as 6 here or ltNoBase for a series cassette,
    // are refused: the label keeps the list's first type and the index of the refused type is 0.
    QTest::newRow("254 incorrect") << 254 << 254 << "Incorrect" << all << 6 << int(ltLabels) << 0;
    QTest::newRow("not installed")
        << 255 << 255 << "Not installed" << all << int(ltNotInstalled) << int(ltLabels) << 0;
}

void tst_VEzLabelsTypes::casseteAndLabel()
{
    QFETCH(int, reported);
    QFETCH(int, asked);
    const MTS5Cassete cassete(reported);
    QTEST(int(cassete.type()), "cassete");
    QTEST(MTS5Cassete::casseteTypeName(cassete.type()), "casseteName");

    MTS5Label label;
    label.setLabelType(ltNoBaseSeries); // whatever came before, the cassette decides
    label.setCasseteType(cassete);
    QTEST(label.getLabelTypesList(), "labelTypes");
    // setCasseteType put the label on the list's first type, whatever type it held before.
    QCOMPARE(label.labelType(), label.labelTypes().first());
    QTEST(label.getIndexInTypesList(static_cast<MTS5LabelsTypes>(asked)), "index");

    label.setLabelType(static_cast<MTS5LabelsTypes>(asked));
    QTEST(int(label.labelType()), "current");
    QTEST(label.getIndexInTypesList(), "index");
    // Index to type and back gives the same type for every accepted setting.
    QCOMPARE(label.getTypeFromIndexInTypesList(label.getIndexInTypesList()), label.labelType());

    // A copy keeps both its label type and its cassette.
    const MTS5Label copy = label;
    QCOMPARE(copy.labelType(), label.labelType());
    QCOMPARE(copy.cassete().type(), cassete.type());
}

void tst_VEzLabelsTypes::typeFromIndex_data()
{
    QTest::addColumn<int>("cassete");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::newRow("labels 0") << int(ctLabels) << 0 << int(ltLabels);
    QTest::newRow("labels 1") << int(ctLabels) << 1 << int(ltNoCallback);
    QTest::newRow("labels 2") << int(ctLabels) << 2 << int(ltLabels);
    QTest::newRow("series 1") << int(ctSeries) << 1 << int(ltSeriesLabels);
    // An index outside the list, 2 for labels or -1 for no base, falls back to the list's first
    // type; a not-installed cassette gets the full list, so 4 is Series labels.
    QTest::newRow("no base -1") << int(ctNoBase) << -1 << int(ltNoBase);
    QTest::newRow("not installed 4") << int(ctNotInstalled) << 4 << int(ltSeriesLabels);
}

void tst_VEzLabelsTypes::typeFromIndex()
{
    QFETCH(int, cassete);
    QFETCH(int, index);
    MTS5Label label;
    label.setCasseteType(MTS5Cassete(cassete));
    QTEST(int(label.getTypeFromIndexInTypesList(index)), "type");
}

void tst_VEzLabelsTypes::names()
{
    // Only three cassette types are offered for choice, and numbers outside the known types are
    // named Undefined.
    QCOMPARE(MTS5Cassete::getCasseteTypesList(), (QStringList{"Labels", "Series", "No base"}));
    QCOMPARE(MTS5Label::labelTypeName(static_cast<MTS5LabelsTypes>(6)),
             QStringLiteral("Undefined"));
    QCOMPARE(MTS5Label::labelTypeName(ltNoCallback), QStringLiteral("No calback"));
    QCOMPARE(MTS5Label::labelTypeName(ltNotInstalled), QStringLiteral("Not installed"));
    QCOMPARE(MTS5Cassete::casseteTypeName(static_cast<MTS5CasseteTypes>(9)),
             QStringLiteral("Undefined"));
}

void tst_VEzLabelsTypes::russianNames()
{
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(Q6_BINARY_DIR "/resources/tsxdriver_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&russian));
    const QString cassete = MTS5Cassete::casseteTypeName(ctNotInstalled);
    const QString label = MTS5Label::labelTypeName(ltNoCallback);
    const QString undefined = MTS5Label::labelTypeName(static_cast<MTS5LabelsTypes>(6));
    // The translator is removed before any comparison, since a failing QCOMPARE leaves the
    // function at once.
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(cassete, QString::fromUtf8("Не установлена"));
    QCOMPARE(label, QString::fromUtf8("Без возврата"));
    QCOMPARE(undefined, QString::fromUtf8("Не определено"));
}

// QTEST_GUILESS_MAIN creates the QCoreApplication that installing a translator needs.
QTEST_GUILESS_MAIN(tst_VEzLabelsTypes)
#include "tst_vezlabelstypes.moc"
