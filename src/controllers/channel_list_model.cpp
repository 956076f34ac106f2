#include "channel_list_model.h"

int ChannelListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const PlaylistItem &item = *m_items[index.row()];
    switch (role) {
    case NameRole: return item.name();
    case LogoRole: return item.logo();
    case GroupTitleRole: return item.groupTitle();
    case LinkRole: return item.link();
    }
    return {};
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{NameRole, "name"}, {LogoRole, "logo"}, {GroupTitleRole, "groupTitle"}, {LinkRole, "link"}};
}

PlaylistItemPtr ChannelListModel::at(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items[row] : PlaylistItemPtr();
}

void ChannelListModel::setItems(PlaylistItems items)
{
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (countChanges)
        emit countChanged();
    emit contentReplaced();
}

bool ChannelListModel::removeItem(const PlaylistItem *item)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].data() == item) {
            beginRemoveRows({}, i, i);
            m_items.removeAt(i);
            endRemoveRows();
            emit countChanged();
            return true;
        }
    }
    return false;
}
