// Simple line icons for the main screen's navigation rail, drawn in a given
// colour so the selected destination can show the brand colour.
#pragma once

#include <QColor>
#include <QIcon>

namespace ordavo {

enum class RailIcon { Book, Briefcase, SubjectLines, MeetingRoom, PersonAdd, Dashboard, Download, BarChart };

QIcon railIcon(RailIcon icon, const QColor& normal, const QColor& selected);

}  // namespace ordavo
