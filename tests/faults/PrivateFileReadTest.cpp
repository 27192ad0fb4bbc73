// Reading a file under a size limit costs what the file holds, not what the limit allows: a limit
// far above the machine's memory reads a small file, and a file above its limit is refused.

#include "platform/PrivateFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PrivateFileReadTest, LimitFarAboveMemoryReadsSmallFileAndRefusesLargerOne)
{
    QTemporaryDir folder;
    const QString fileName = folder.path() + "/list.bla";
    const QByteArray content(3 * 1024 * 1024 + 17, 'x');
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    QByteArray data;
    QString error;
    ASSERT_TRUE(PrivateFile::Read(fileName, qint64(1) << 42, &data, &error)) << error.toStdString();
    EXPECT_EQ(data, content);

    EXPECT_FALSE(PrivateFile::Read(fileName, content.size() - 1, &data, &error));
    EXPECT_TRUE(error.endsWith(QString("is larger than %1 bytes").arg(content.size() - 1))) << error.toStdString();
    ASSERT_TRUE(PrivateFile::Read(fileName, content.size(), &data, &error));
    EXPECT_EQ(data.size(), content.size());
}
