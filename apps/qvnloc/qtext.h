#pragma once
// Text between the database (UTF-8 std::string) and the Qt widgets.

#include <QString>

#include <string>

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }
