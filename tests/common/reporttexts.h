#ifndef REPORTTEXTS_H
#define REPORTTEXTS_H

// Rows of a QtTest table: columns "text" (a file name as a step documents it) and "written"
// (what the report holds for it). A plain name and three that XML 1.0 cannot hold as they
// are: a C0 control, a terminal escape sequence and a non-character.
namespace ReportTexts {

void addFileNameRows();

} // namespace ReportTexts

#endif // REPORTTEXTS_H
