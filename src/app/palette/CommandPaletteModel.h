#pragma once
// The state behind the command palette's view: its mode, the query, the highlighted row,
// the conversations the mail search found, and the rows built from them and the app model.
// The rows follow the model (selection, inline draft, assistant, accounts, unsubscribe
// data); the mail search runs a short pause after the last change of the query.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/AppClock.h"
#include "model/Thread.h"
#include "palette/PaletteItem.h"

namespace nimbra::app {

class AppModel;
class Lifeline;

class CommandPaletteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // [{id, icon, title, detail, key}] in order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit CommandPaletteModel(QObject* parent = nullptr);
    ~CommandPaletteModel() override;

    AppModel* appModel() const { return model_; }
    void setAppModel(AppModel* model);
    QString mode() const { return mode_; }
    void setMode(const QString& mode);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    int selection() const { return selection_; }
    void setSelection(int index);
    QVariantList rows() const { return rowList_; }
    const std::vector<PaletteItem>& items() const { return items_; }
    const std::vector<ThreadSummary>& matches() const { return matches_; }

    // Return: closes the palette and runs the highlighted row; nothing without one.
    Q_INVOKABLE void run();
    // A click on a row: highlights it and runs it.
    Q_INVOKABLE void runAt(int index);
    // The arrow keys: one row down or up, stopping at the ends.
    Q_INVOKABLE void moveDown();
    Q_INVOKABLE void moveUp();
    // Escape.
    Q_INVOKABLE void close();

signals:
    void appModelChanged();
    void modeChanged();
    void queryChanged();
    void selectionChanged();
    void rowsChanged();

private:
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void rebuild();
    void search();
    void setMatches(std::vector<ThreadSummary> matches);

    QPointer<AppModel> model_;
    std::vector<QMetaObject::Connection> connections_;
    QString mode_ = QStringLiteral("commands");
    QString query_;
    int selection_ = 0;
    std::vector<ThreadSummary> matches_;
    std::vector<PaletteItem> items_;
    QVariantList rowList_;
    std::shared_ptr<Lifeline> lifeline_;
    std::unique_ptr<AppTimer> searchPause_;
    std::uint64_t searches_ = 0;  // the number of the latest search started
    std::uint64_t landed_ = 0;    // the number of the latest search whose results were kept
};

}  // namespace nimbra::app
