// SPDX-License-Identifier: MIT
#include "text/csvfield.h"

#include <QtTest>

// The one CSV field every exported or logged file writes.
class TestCsvField : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
};

// The rows cover two separate rules and their combination: quoting for commas, quotes and line
// breaks, and a leading apostrophe for text a spreadsheet could run.
void TestCsvField::fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << "Gateway 网关" << "Gateway 网关";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << "a,b" << "\"a,b\"";
    QTest::newRow("quotes doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    QTest::newRow("line break") << "a\r\nb" << "\"a\r\nb\"";
    QTest::newRow("formula") << "=1+2" << "'=1+2";
    QTest::newRow("plus") << "+86 phone" << "'+86 phone";
    // A leading minus gets the apostrophe even when the text is just a negative number.
    QTest::newRow("minus") << "-5" << "'-5";
    QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
    // Spreadsheets skip a leading tab or carriage return and run what follows.
    QTest::newRow("leading tab") << "\t=1+2" << "'\t=1+2";
    // Both rules apply: the apostrophe goes before the carriage return, and the quotes then
    // enclose both.
    QTest::newRow("leading carriage return") << "\r=1+2" << "\"'\r=1+2\"";
    QTest::newRow("formula with a comma") << "=HYPERLINK(\"x\",1)"
                                          << "\"'=HYPERLINK(\"\"x\"\",1)\"";
    // From here on, only the first character decides: a sign or tab further in, or after a space,
    // adds nothing.
    QTest::newRow("a sign inside is no formula") << "a=b-c" << "a=b-c";
    QTest::newRow("a tab inside is no formula") << "a\tb" << "a\tb";
    QTest::newRow("leading space is no formula") << " =1" << " =1";
}

void TestCsvField::fields()
{
    QFETCH(QString, text);
    // QTEST takes the expected value from the current row's "field" column, so only the input is
    // fetched.
    QTEST(csvField(text), "field");
}

QTEST_GUILESS_MAIN(TestCsvField)
#include "tst_csvfield.moc"
