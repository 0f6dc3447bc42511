// The title of the program's window as the desktop shows it: the real program on an X server of
// its own (Xvfb), its window's name read back with xwininfo. Qt may add to the title the window
// asks for; only the X server's copy shows what a person reads.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts PROGRAM FILE, waits for a window that names FILE, prints the names of the windows
// that do, then ends the program.
const char* const kShowTitles = R"(
"$1" "$2" &
pid=$!
name=$(basename "$2")
i=0
while [ $i -lt 600 ]; do
  found=$(xwininfo -root -tree 2>/dev/null | grep -F "$name")
  if [ -n "$found" ]; then
    echo "$found"
    break
  fi
  sleep 0.1
  i=$((i + 1))
done
kill $pid
wait $pid 2>/dev/null
exit 0
)";

TEST(ProgramWindow, TheTitleNamesTheProgramOnceAndTheFile)
{
    for (const char* tool : {"xvfb-run", "xwininfo", "xauth"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            << tool << " is missing: this test needs Xvfb and the X utilities (scripts/install-deps.sh installs them)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy of the program, so that the Config.ini it keeps beside itself is this test's own.
    const QString program = dir.filePath(QStringLiteral("irthermo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IRT_BIN_DIR "/irthermo"), program));
    const QString lab = dir.filePath(QStringLiteral("units.lab"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab"), lab));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("DISPLAY"));
    // Under the address sanitizer, libxkbcommon-x11 hands strndup a key map name without its NUL,
    // which strict string checks report although strndup reads no further than it is told. The
    // X client library's habit is no fault of the program's; every other check stays on.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? QStringLiteral("strict_string_checks=0")
                                                              : asan + QStringLiteral(":strict_string_checks=0"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
               QStringLiteral("sh"), QStringLiteral("-c"), QLatin1String(kShowTitles), QStringLiteral("sh"), program,
               lab});
    ASSERT_TRUE(run.waitForFinished(120000)) << "the program on Xvfb did not finish";
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());

    // xwininfo: 0x200006 "IR thermometer - units.lab": ("irthermo" "irthermo")  1024x700+128+50 ...
    QStringList titles;
    static const QRegularExpression name(QStringLiteral("^\\s*0x[0-9a-f]+ \"(.*)\": \\("));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const QRegularExpressionMatch m = name.match(line); m.hasMatch())
            titles << m.captured(1);
    ASSERT_FALSE(titles.isEmpty()) << "no window named the file; output:\n"
                                   << out.toStdString() << "\nerrors:\n"
                                   << err.toStdString();
    for (const QString& title : titles)
        EXPECT_EQ(title, QStringLiteral("IR thermometer - units.lab")) << out.toStdString();
}

} // namespace
