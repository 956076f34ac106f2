/*
 * Presents a flat list of playlist items to Qt views, one row per item. New content arrives in two
 * ways: setItems() resets the model, while replaceKeepingRows() compares links and announces only
 * the rows that differ, so views can keep their place. Changes to m_items that alter rows sit
 * between the matching begin and end calls, and the model's own signals follow once the list is
 * consistent.
 */
#include "channel_list_model.h"

#include <algorithm>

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
    // Compares addresses, not links, so an equal record held in another object is not removed.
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

void ChannelListModel::replaceKeepingRows(PlaylistItems items)
{
    const qsizetype oldCount = m_items.size();
    const qsizetype newCount = items.size();
    const qsizetype shorter = std::min(oldCount, newCount);
    qsizetype head = 0;
    while (head < shorter && m_items[head]->link() == items[head]->link())
        ++head;
    qsizetype tail = 0;
    // The bound keeps the tail from overlapping the head. For old A A and new A A A the head is 2
    // and the tail must stay 0; a tail of 2 would hide the added row.
    while (tail < shorter - head && m_items[oldCount - 1 - tail]->link() == items[newCount - 1 - tail]->link())
        ++tail;

    // The rows between the kept head and tail: the old ones go, the new ones come.
    if (oldCount - tail > head) {
        // With old links A B C D and new A X D, head and tail are 1: rows 1 to 2 go, then row 1
        // comes.
        beginRemoveRows({}, int(head), int(oldCount - tail - 1));
        m_items.remove(head, oldCount - tail - head);
        endRemoveRows();
    }
    if (newCount - tail > head) {
        beginInsertRows({}, int(head), int(newCount - tail - 1));
        // Null placeholders make room and are filled before endInsertRows(), after which views
        // call data(), which dereferences the item.
        m_items.insert(head, newCount - tail - head, PlaylistItemPtr());
        std::copy(items.cbegin() + head, items.cbegin() + (newCount - tail), m_items.begin() + head);
        endInsertRows();
    }
    // The kept rows show the new records (a name or a logo may have changed).
    m_items = std::move(items);
    if (head > 0)
        emit dataChanged(index(0), index(int(head - 1)));
    if (tail > 0)
        emit dataChanged(index(int(newCount - tail)), index(int(newCount - 1)));
    if (oldCount != newCount)
        emit countChanged();
    emit rowsReplaced();
}
