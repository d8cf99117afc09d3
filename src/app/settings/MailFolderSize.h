#pragma once
// The size of the local mail copy for the General pane: measured off the GUI thread, shown
// in decimal units, and the folder opened in the file manager.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace nimbra::app {

class Lifeline;

// The logical size of every file under the folder, hidden ones included; 0 when the folder
// cannot be read, and unreadable entries count as 0.
std::int64_t folderSize(const std::filesystem::path& folder);

// A byte count as file sizes are shown: decimal units ("Zero KB", "532 KB", "1.2 GB").
QString byteCountText(std::int64_t bytes);

class MailFolderSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit MailFolderSize(QObject* parent = nullptr);
    ~MailFolderSize() override;

    QObject* appModel() const { return appModel_; }
    // Setting the model starts a measurement of its store's folder.
    void setAppModel(QObject* model);
    QString text() const { return text_; }

    // Shows the mail folder selected in the file manager.
    Q_INVOKABLE void reveal() const;

signals:
    void appModelChanged();
    void textChanged();

private:
    std::filesystem::path folder() const;

    std::shared_ptr<Lifeline> line_;
    QPointer<QObject> appModel_;
    QString text_ = QStringLiteral("Measuring…");
};

}  // namespace nimbra::app
