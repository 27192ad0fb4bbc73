/*
 * Keeps one placeholder label per view, stored on the view under the "EmptyText" property so that
 * Of returns the same object each time. The label covers the whole viewport and is hidden unless
 * the current model is missing or has no top-level rows and the text is not empty. Watch
 * reconnects to the view's model when it has changed and then updates. The viewport's event filter
 * keeps the label sized to the viewport and schedules Watch when a paint shows that the view's
 * model was swapped.
 */
#include "widgets/TGridEmptyText.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

namespace
{
const char* const EmptyTextProperty = "EmptyText";
}

TGridEmptyText* TGridEmptyText::Of(QAbstractItemView* view)
{
    if (!view)
        return nullptr;
    // A view that never had one holds no such property, which yields null and makes a new one
    // below.
    if (auto* existing = view->property(EmptyTextProperty).value<TGridEmptyText*>())
        return existing;
    // Parented to the view, so it is destroyed with it.
    auto* text = new TGridEmptyText(view);
    view->setProperty(EmptyTextProperty, QVariant::fromValue(text));
    return text;
}

TGridEmptyText::TGridEmptyText(QAbstractItemView* view) : QObject(view), m_View(view), m_Viewport(view->viewport())
{
    // A child of the viewport, so it is drawn over the rows area and sized to it.
    m_Label = new QLabel(view->viewport());
    m_Label->setObjectName(view->objectName() + "NoDataToDisplay");
    m_Label->setAlignment(Qt::AlignCenter);
    m_Label->setWordWrap(true);
    m_Label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_Label->setForegroundRole(QPalette::PlaceholderText);
    m_Label->setGeometry(view->viewport()->rect());
    view->viewport()->installEventFilter(this);
    Watch();
}

void TGridEmptyText::SetText(const QString& text)
{
    m_Label->setText(text);
    Watch();
}

QString TGridEmptyText::Text() const
{
    return m_Label->text();
}

bool TGridEmptyText::Shown() const
{
    return !m_Label->isHidden();
}

void TGridEmptyText::Watch()
{
    QAbstractItemModel* model = m_View->model();
    // Only a different model rebuilds the connections; the same model just has its visibility
    // checked again.
    if (model != m_Model)
    {
        // The old model's signals must no longer update this label.
        for (const QMetaObject::Connection& connection : m_Connections)
            disconnect(connection);
        m_Connections.clear();
        m_Model = model;
        if (model)
        {
            m_Connections << connect(model, &QAbstractItemModel::modelReset, this, &TGridEmptyText::Update);
            m_Connections << connect(model, &QAbstractItemModel::layoutChanged, this, &TGridEmptyText::Update);
            m_Connections << connect(model, &QAbstractItemModel::rowsInserted, this, &TGridEmptyText::Update);
            // After each of these four signals the number of rows may have changed.
            m_Connections << connect(model, &QAbstractItemModel::rowsRemoved, this, &TGridEmptyText::Update);
        }
    }
    Update();
}

void TGridEmptyText::Update()
{
    // rowCount() without a parent counts only top-level rows.
    const bool empty = !m_Model || m_Model->rowCount() == 0;
    // An empty text keeps the label hidden even on an empty grid.
    m_Label->setHidden(!empty || m_Label->text().isEmpty());
}

bool TGridEmptyText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_Viewport)
    {
        // Each resize keeps the label covering the viewport; a paint with another model runs Watch
        // queued, after this event is handled, rather than from inside it.
        if (event->type() == QEvent::Resize)
            m_Label->setGeometry(m_View->viewport()->rect());
        // A view given another model repaints: the text follows the new one.
        else if (event->type() == QEvent::Paint && m_View->model() != m_Model)
            QMetaObject::invokeMethod(this, &TGridEmptyText::Watch, Qt::QueuedConnection);
    }
    // No event is swallowed: the viewport still handles each one.
    return QObject::eventFilter(watched, event);
}
