/*
 * Runs the tool's four file-writing commands against unusual output targets and checks what
 * arrives. The fixture gives each test a temporary folder with a settings file and a two-reading
 * input. Commands() pairs each command's arguments with a check of its output, so both tests loop
 * over the same list. The first test writes into a named pipe, standard output and two character
 * devices, then checks that the nodes kept their kind. The second points the output at the input
 * or the settings file, directly or through links, and expects a refusal that leaves every file
 * unchanged.
 */
#include "data/paint/PdfText.h"
#include "support/CliRunner.h"
#include "support/DeviceNodes.h"
#include "support/TestHelpers.h"
#include "support/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kind of node at path: 'f' a file, 'p' a pipe, 'c' a character device, '-' nothing or else.
char NodeKind(const QString& path)
{
    struct stat st
    {};
    // Uses lstat rather than stat, so a symbolic link reports '-' instead of the kind of its
    // target; a missing path also gives '-'.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    return S_ISREG(st.st_mode) ? 'f' : S_ISFIFO(st.st_mode) ? 'p' : S_ISCHR(st.st_mode) ? 'c' : '-';
}

class CliOutputsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(WriteCliConfig(Config(), 0));
        FInput = FDir.filePath("in.lab");
        // Two readings one second apart. Convert must give back exactly these bytes, and the
        // export and plot checks rest on the same two values.
        writeBytes(FInput, "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n2024-04-03,14:05:34,26.5,0.95,\xA1\xE6\r\n");
    }

    QString Config() const { return FDir.filePath("Config.ini"); }

    // irthermo-cli with standard output into stdoutFile, when given.
    TCliRun Run(const QStringList& args, const QString& stdoutFile = {})
    {
        return RunCliProcess(args, Config(), QProcessEnvironment(), stdoutFile, 60000);
    }

    // The commands that write a file, and what a correct output of each holds.
    struct TCommand
    {
        QStringList Args; // before "-o OUT"
        // Check receives the path where the output was finally saved. For the pipe and standard
        // output this is not the path given to -o.
        std::function<void(const QString& written)> Check;
    };
    QList<TCommand> Commands() const
    {
        return {
            {{"convert", FInput},
             [](const QString& f) {
                 EXPECT_EQ(readBytes(f), "2024-04-03,14:05:33,25.3,0.95,\xA1\xE6\r\n"
                                         "2024-04-03,14:05:34,26.5,0.95,\xA1\xE6\r\n");
             }},
            {{"export", FInput},
             [](const QString& f) {
                 const TWorkbook book = ReadWorkbook(f);
                 // A header row plus one row per reading; row 2, column 1 must hold the second
                 // reading's 26.5.
                 EXPECT_EQ(book.RowCount(), 3) << book.Error.toStdString();
                 EXPECT_EQ(book.RowValues(2).value(1), "26.5");
             }},
            {{"report", FInput},
             [](const QString& f) {
                 EXPECT_EQ(PdfText::Pages(f), 1);
                 EXPECT_TRUE(PdfText::Text(f).contains("Temperature Report")) << PdfText::Text(f).toStdString();
             }},
            {{"plot", FInput, "--size", "320x200"},
             [](const QString& f) {
                 // A PNG: its signature, then the header chunk with width and height.
                 const QByteArray png = readBytes(f);
                 ASSERT_GE(png.size(), 24);
                 EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
                 // Width and height are big-endian 32-bit numbers at bytes 16 to 23, after the
                 // 8-byte signature, the 4-byte chunk length and the 4-byte chunk type. Here 0x140
                 // is 320 and 0xC8 is 200, as --size asked.
                 EXPECT_EQ(png.mid(16, 8), QByteArray::fromHex("00000140000000c8")) << "320 x 200";
             }},
        };
    }

    QTemporaryDir FDir;
    QString FInput;
};

// A named pipe, a device and standard output are written into, never replaced by a file; a
// device that takes no byte is a failure, not a success.
TEST_F(CliOutputsTest, PipesAndDevicesAreWrittenIntoAndStayWhatTheyAre)
{
    const QString fifo = FDir.filePath("pipe");
    const QString null = FDir.filePath("null");
    const QString full = FDir.filePath("full");
    const QString stdoutLink = FDir.filePath("stdout");
    ASSERT_TRUE(DeviceNodes::MakeFifo(fifo));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(null, DeviceNodes::TKind::Null));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    ASSERT_TRUE(DeviceNodes::MakeStdoutLink(stdoutLink));
    const QString captured = FDir.filePath("captured");
    const QString received = FDir.filePath("received");

    for (const TCommand& c : Commands()) {
        SCOPED_TRACE(c.Args.first().toStdString());
        {
            // The reader opens the pipe before the tool starts, because a process opening a FIFO
            // for writing waits for a reader. The inner block destroys the reader before the next
            // run.
            DeviceNodes::TFifoReader reader(fifo);
            const TCliRun r = Run(c.Args + QStringList{"-o", fifo});
            writeBytes(received, reader.Finish());
            EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
            c.Check(received);
        }
        // Run redirects the tool's standard output into captured, so this check passes only if
        // writing to the link reached that stream.
        TCliRun r = Run(c.Args + QStringList{"-o", stdoutLink}, captured);
        EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
        c.Check(captured);
        // Anything the command printed to standard output after its data, such as a stats-like
        // summary, would also land in captured.
        EXPECT_FALSE(readBytes(captured).contains("records:")) << "nothing follows the output";

        r = Run(c.Args + QStringList{"-o", null});
        EXPECT_EQ(r.Code, 0) << r.Err.toStdString();

        // Writes to the full device fail with ENOSPC; the tool must report this and exit 1.
        r = Run(c.Args + QStringList{"-o", full});
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Err.contains("No space left on device")) << r.Err.toStdString();

        EXPECT_EQ(NodeKind(fifo), 'p');
        EXPECT_EQ(NodeKind(null), 'c');
        EXPECT_EQ(NodeKind(full), 'c');
    }
    // The eight entries are Config.ini, in.lab, pipe, null, full, stdout, captured and received.
    // QDir::System is needed to list the pipe and the devices, and any temporary file a command
    // left behind would raise the count.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 8)
        << "no file left beside the nodes: "
        << QDir(FDir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// An output that is an input, by its name or through a link, is refused before anything is
// written: the readings stay as they were.
TEST_F(CliOutputsTest, AnOutputThatIsAnInputIsRefused)
{
    const QString symbolic = FDir.filePath("symbolic.lab");
    const QString hard = FDir.filePath("hard.lab");
    ASSERT_TRUE(QFile::link(FInput, symbolic));
    // QFile::link makes only symbolic links, so the hard link comes from POSIX link(). It shares
    // the input's inode without pointing to it by name.
    ASSERT_EQ(::link(QFile::encodeName(FInput).constData(), QFile::encodeName(hard).constData()), 0);
    const QByteArray readings = readBytes(FInput);
    const QByteArray settings = readBytes(Config());
    const QStringList before = QDir(FDir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);

    for (const TCommand& c : Commands()) {
        // The settings file counts as an input and is refused in the same way.
        for (const QString& output : {FInput, symbolic, hard, Config()}) {
            SCOPED_TRACE((c.Args.first() + " -o " + QFileInfo(output).fileName()).toStdString());
            const TCliRun r = Run(c.Args + QStringList{"-o", output});
            EXPECT_EQ(r.Code, 1);
            EXPECT_TRUE(r.Err.contains("is the input file")) << r.Err.toStdString();
            EXPECT_TRUE(r.Err.contains("nothing was written")) << r.Err.toStdString();
            EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        }
    }
    EXPECT_EQ(readBytes(FInput), readings);
    EXPECT_EQ(readBytes(Config()), settings);
    EXPECT_TRUE(QFileInfo(symbolic).isSymLink());
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot), before);
    // Another output beside them is written as before.
    const TCliRun r = Run({"convert", symbolic, "-o", FDir.filePath("copy.lab")});
    // A symbolic link given as the input is read through, and convert's copy holds the input's
    // bytes unchanged.
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(readBytes(FDir.filePath("copy.lab")), readings);
}

} // namespace
