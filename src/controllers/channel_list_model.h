#pragma once
#include "models/playlist_item.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The observable channel list the sidebar shows: replacing its content
// resets the model, so every view showing it is rebuilt from the top; a
// newer copy of the same list replaces it row by row instead.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { NameRole = Qt::UserRole + 1, LogoRole, GroupTitleRole, LinkRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const PlaylistItems &items() const { return m_items; }
    PlaylistItemPtr at(int row) const;
    int count() const { return int(m_items.size()); }
    void setItems(PlaylistItems items);
    void clear() { setItems({}); }
    bool removeItem(const PlaylistItem *item); // by identity, first occurrence
    // A newer version of the list shown: the rows at its start and end that
    // keep their addresses stay where they are (their records replaced), the
    // rows between are removed and inserted, so a view keeps its position
    // and current row where those rows still exist.
    void replaceKeepingRows(PlaylistItems items);

signals:
    void countChanged();
    void contentReplaced();
    void rowsReplaced(); // by replaceKeepingRows

private:
    PlaylistItems m_items;
};
