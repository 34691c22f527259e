// Every text that reaches a person, in one place: messages of the backend and
// the window, and the lines of blanko-cli. Read it top to bottom to check the
// wording or to translate it. A text with a blank to fill is a function; its
// parameter is what stands in the blank.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace blanko::texts {

// --- Reading a file ------------------------------------------------------

// ExifTool gave no usable report; the reason follows.
inline constexpr std::string_view UNREADABLE = "Metadaten nicht lesbar: ";
// ExifTool's report holds no entry for the file.
inline constexpr std::string_view NO_METADATA = "Keine Metadaten gelesen";
// ExifTool could not be started; the system's reason follows.
inline constexpr std::string_view EXIFTOOL_NOT_RUNNABLE = "exiftool nicht ausführbar: ";
// Why ExifTool gave no report, after UNREADABLE.
inline constexpr std::string_view EXIFTOOL_MISSING = "ExifTool fehlt im Werkzeugordner";
inline constexpr std::string_view EXIFTOOL_OUT_OF_MEMORY =
    "ExifTool brauchte mehr Arbeitsspeicher als erlaubt (die Datei ist ungewöhnlich groß oder "
    "bösartig gebaut)";
inline constexpr std::string_view REPORT_TOO_LARGE = "ExifTools Bericht ist zu groß";
inline constexpr std::string_view EXIFTOOL_SAYS = "ExifTool meldet: ";
inline std::string exiftool_no_report(int exit_status) {
    return "ExifTool gab keinen Bericht aus (Exit-Status " + std::to_string(exit_status) + ")";
}
// Put after a value that is too long to show whole.
inline std::string value_shortened(std::size_t characters) {
    return " … [gekürzt, insgesamt " + std::to_string(characters) + " Zeichen]";
}

// What the file system keeps about where a file came from, as the card
// lists it: the group, and each attribute's name.
inline constexpr std::string_view ORIGIN_GROUP = "Herkunft";
inline constexpr std::string_view ORIGIN_URL = "Download-Adresse";
inline constexpr std::string_view ORIGIN_REFERRER = "Verweisende Seite";
inline constexpr std::string_view ORIGIN_SENDER = "Absender";

// What a web page's describing elements hold, as the card lists them when
// ExifTool does not: the group's name.
inline constexpr std::string_view PAGE_GROUP = "Webseite";
// What an SVG drawing holds beneath ExifTool's report, as the card lists it:
// the group's name, and the names of a comment and of the metadata element.
inline constexpr std::string_view SVG_GROUP = "Zeichnung";
inline constexpr std::string_view SVG_COMMENT = "Kommentar";
inline constexpr std::string_view SVG_METADATA = "Metadaten";
inline constexpr std::string_view SVG_TITLE = "Titel";
inline constexpr std::string_view SVG_DESCRIPTION = "Beschreibung";

// --- Cleaning a file -------------------------------------------------------

// The cleaned copy could not be made; the system's reason follows.
inline constexpr std::string_view COPY_FAILED = "Kopie fehlgeschlagen: ";
// ExifTool could not be started for the removal; the system's reason follows.
inline constexpr std::string_view EXIFTOOL_REMOVAL_FAILED = "exiftool: ";

// --- Why a road could not clean a file -------------------------------------
// Each is a reason after NOT_CLEANED: the file stays as it was.

// FFmpeg cannot read the file's streams.
inline constexpr std::string_view STREAMS_UNREADABLE = "Ton- und Bildspuren nicht lesbar";
// The rewritten file's sound or picture would differ from the original's.
inline constexpr std::string_view STREAMS_CHANGED = "Ton- oder Bildspuren hätten sich verändert";
// FFmpeg's rewrite of a video failed.
inline constexpr std::string_view REMUX_FAILED = "Neuschreiben des Videos fehlgeschlagen";
// mkvpropedit could not edit a Matroska video.
inline constexpr std::string_view MATROSKA_EDIT_FAILED = "Bearbeiten des Videos fehlgeschlagen";
// What stands for mkvmerge's reason when its report of a Matroska video
// could not be read, or named no Matroska file, without saying why.
inline constexpr std::string_view TOOL_ANSWER_UNREADABLE = "Antwort nicht lesbar";
inline constexpr std::string_view NOT_MATROSKA = "keine Matroska-Datei";
// What stands for a tool's reason when the tool was ended by a signal.
inline constexpr std::string_view TOOL_ABORTED = "das Programm wurde abgebrochen";
// What stands for a tool's reason when it ended with an error but said nothing.
inline std::string tool_exit_status(int status) {
    return "Programm endete mit Status " + std::to_string(status);
}
// TagLib does not take the file for what its extension says (MP3, FLAC, ...).
inline std::string audio_not_readable(std::string_view format) {
    return "Audio-Tags nicht entfernbar: die Datei ist kein lesbares " + std::string(format);
}
// TagLib could not write the file without its tags.
inline constexpr std::string_view AUDIO_NOT_WRITTEN =
    "Audio-Tags nicht entfernbar: Schreiben fehlgeschlagen";
// The maker's code or the chapter titles of a QuickTime or MP4 file could not
// be overwritten.
inline constexpr std::string_view QUICKTIME_NOT_WRITTEN =
    "Herstellerkennung und Kapitelnamen nicht entfernbar: Schreiben fehlgeschlagen";
// The web page could not be read or written; the system's reason follows.
inline constexpr std::string_view PAGE_UNREADABLE = "Webseite nicht lesbar: ";
inline constexpr std::string_view PAGE_NOT_WRITTEN = "Webseite nicht schreibbar: ";
inline constexpr std::string_view PHOTO_NOT_WRITTEN = "Foto nicht schreibbar: ";
// Cutting out the meta elements would have changed the page's other elements.
inline constexpr std::string_view PAGE_CHANGED = "der Aufbau der Webseite hätte sich verändert";
// The cleaned photo's image data would differ from the original's, or would
// no longer be read the same way.
inline constexpr std::string_view PICTURE_CHANGED = "die Bilddaten hätten sich verändert";
// A motion photo: a photo with a short video appended, which galleries play.
// Its fields name a video that is not where they say.
inline constexpr std::string_view MOTION_VIDEO_NOT_FOUND =
    "das Video des Bewegungsfotos liegt nicht dort, wo das Foto es angibt";
// A video inside another file (a motion photo's) could not be cleaned, or
// its sound and pictures could not be checked.
inline constexpr std::string_view EMBEDDED_MOVIE_NOT_CLEANED =
    "das eingebettete Video ließ sich nicht bereinigen";
inline constexpr std::string_view EMBEDDED_MOVIE_UNCHECKED =
    "das eingebettete Video lässt sich ohne FFmpeg nicht prüfen";

// A page that the parser may not read to its end: it would need more memory
// or processor time than a page of its size may, or it nests too deeply.
inline constexpr std::string_view PAGE_TOO_LARGE =
    "die Webseite braucht zum Lesen mehr Arbeitsspeicher, als einer Seite ihrer Größe zusteht "
    "(sie ist ungewöhnlich oder bösartig gebaut)";
inline constexpr std::string_view PAGE_TOO_SLOW =
    "die Webseite braucht zum Lesen mehr Rechenzeit, als einer Seite ihrer Größe zusteht (sie "
    "ist ungewöhnlich oder bösartig gebaut)";
inline std::string page_too_deep(std::size_t levels) {
    return "die Webseite ist tiefer als " + std::to_string(levels) +
           " Ebenen verschachtelt, tiefer als Browser Seiten aufbauen";
}

// The SVG road: a drawing that cannot be read, is none, is too large to be
// read safely, or cannot be written; taking out its metadata would have
// changed what it draws.
inline constexpr std::string_view SVG_UNREADABLE = "SVG-Zeichnung nicht lesbar";
inline constexpr std::string_view SVG_NOT_A_DRAWING = "die Datei ist keine SVG-Zeichnung";
inline constexpr std::string_view SVG_TOO_LARGE =
    "die SVG-Zeichnung ist zu groß, um sie sicher zu lesen (mehr als 64 MB)";
inline constexpr std::string_view SVG_NOT_WRITTEN = "SVG-Zeichnung nicht schreibbar";
inline constexpr std::string_view SVG_CHANGED = "die Zeichnung hätte sich verändert";

// --- Long work: tools that hang, progress ------------------------------------

// A tool made no progress for minutes and was ended; its name fills the
// blank. It follows the beginning of the step that failed.
inline std::string tool_stalled(std::string_view tool) {
    return std::string(tool) + " reagierte nicht mehr und wurde abgebrochen";
}
// A tool spent more processor time on one file than a file of its size can
// need, and was ended; its name fills the blank.
inline std::string tool_over_time(std::string_view tool) {
    return std::string(tool) + " brauchte für diese Datei zu lange und wurde abgebrochen";
}
// The progress line of blanko-cli on a terminal: files done of all files.
inline std::string progress_reading(std::size_t done, std::size_t total) {
    return "Lese " + std::to_string(done) + " von " + std::to_string(total) + " …";
}
inline std::string progress_cleaning(std::size_t done, std::size_t total) {
    return "Bereinige " + std::to_string(done) + " von " + std::to_string(total) + " …";
}

// --- Keeping the user's file whole ---------------------------------------------

// The beginning of every failure of a road: the reason follows, and the file
// is exactly as it was.
inline constexpr std::string_view NOT_CLEANED = "Nicht bereinigt, die Datei ist unverändert: ";
inline std::string not_cleaned(std::string_view reason) {
    return std::string(NOT_CLEANED) + std::string(reason);
}
// A reason with a tool's own message after it.
inline std::string with_tool_message(std::string_view reason, std::string_view tool,
                                     std::string_view message) {
    if (message.empty()) return std::string(reason);
    return std::string(reason) + " (" + std::string(tool) + ": " + std::string(message) + ")";
}
// Another cleaning of the same file runs, in a second window or blanko-cli.
inline constexpr std::string_view FILE_BUSY =
    "Die Datei wird gerade von einem anderen Blanko-Vorgang bereinigt; bitte später noch einmal "
    "versuchen";
// Something holds the file's lock without Blanko's mark: another program,
// whose name the lock does not tell.
inline constexpr std::string_view FILE_LOCKED_ELSEWHERE =
    "Die Datei ist gerade von einem anderen Vorgang gesperrt; bitte später noch einmal "
    "versuchen";
inline constexpr std::string_view FILE_CHANGED_MEANWHILE =
    "die Datei wurde während der Bereinigung von einem anderen Programm geändert";
// The file is gone from its name, or another file took its place, while it
// was being cleaned: nothing was written there.
inline constexpr std::string_view FILE_DELETED_MEANWHILE =
    "Die Datei wurde während der Bereinigung gelöscht und nicht bereinigt; unter ihrem Namen wurde "
    "nichts angelegt";
inline constexpr std::string_view FILE_REPLACED_MEANWHILE =
    "Die Datei wurde während der Bereinigung durch eine andere ersetzt und nicht bereinigt; die "
    "neue Datei ist unverändert";
// A file with more than one name (hard links) is cleaned by writing the
// result into the file itself, so every name shows it; where that cannot
// be done, the file is left as it was with this reason and the system's.
inline constexpr std::string_view HAS_OTHER_NAMES =
    "die Datei hat weitere Namen (harte Links), die sonst die alten Metadaten behielten, und lässt "
    "sich nicht an Ort und Stelle überschreiben";
// Writing the result into such a file stopped halfway; the result is kept
// in the private folder, and the next cleaning of the file writes it whole.
inline constexpr std::string_view HALF_WRITTEN =
    "Die bereinigte Fassung wurde nur zum Teil in die Datei geschrieben; die nächste Bereinigung "
    "der Datei schreibt sie fertig: ";
// An earlier cleaning was interrupted while it wrote into the file, and its
// work could not be finished now either.
inline constexpr std::string_view INTERRUPTED_WRITE_UNFINISHED =
    "eine unterbrochene Bereinigung ließ sich nicht abschließen";
inline constexpr std::string_view RESULT_NOT_A_FILE = "das Ergebnis ist keine gewöhnliche Datei";
inline constexpr std::string_view RESULT_EMPTY = "das Ergebnis ist leer";
inline constexpr std::string_view DISK_FULL = "kein Speicherplatz mehr frei";
// A failure that a full disk explains: the failure's own reason follows.
inline std::string disk_full_and(std::string_view reason) {
    if (reason.empty()) return std::string(DISK_FULL);
    return std::string(DISK_FULL) + "; " + std::string(reason);
}
inline constexpr std::string_view EXIFTOOL_WRITE_FAILED =
    "ExifTool konnte die Datei nicht schreiben";
inline constexpr std::string_view UNREADABLE_AFTER_CLEANING =
    "ExifTool kann die bereinigte Fassung nicht mehr lesen";
// The PDF road.
inline constexpr std::string_view FILE_EMPTY = "die Datei ist leer";
inline constexpr std::string_view PDF_NEEDS_PASSWORD =
    "das PDF ist mit einem Passwort geschützt und lässt sich ohne dieses nicht öffnen";
inline constexpr std::string_view PDF_DAMAGED = "das PDF ist beschädigt oder unvollständig";
// The file does not begin as a PDF, and Ghostscript would run it as a
// PostScript program.
inline constexpr std::string_view NOT_A_PDF =
    "kein PDF: die Datei beginnt nicht mit einem PDF-Kopf";
inline constexpr std::string_view QPDF_MISSING =
    "qpdf fehlt, und ohne qpdf lässt sich das Ergebnis nicht prüfen";
inline constexpr std::string_view QPDF_FAILED = "qpdf konnte das PDF nicht neu schreiben";
inline constexpr std::string_view PDF_RESULT_DAMAGED = "die bereinigte Fassung ist beschädigt";
inline std::string pdf_pages_changed(std::uint64_t before, std::uint64_t after) {
    return "die bereinigte Fassung hätte " + std::to_string(after) + " statt " +
           std::to_string(before) + " Seiten";
}
// The Office road.
inline constexpr std::string_view OFFICE_NOT_A_PACKAGE =
    "das Dokument ist kein lesbares ZIP-Paket (beschädigt, unvollständig oder verschlüsselt)";
inline constexpr std::string_view OFFICE_REWRITE_FAILED =
    "das Dokument konnte nicht neu geschrieben werden";
inline std::string office_part_unreadable(std::string_view name) {
    return "der Teil „" + std::string(name) + "“ der bereinigten Fassung ist nicht lesbar";
}
// A part the road must edit but cannot read as sound XML; the reason follows.
inline std::string office_part_unusable(std::string_view name, std::string_view reason) {
    return "der Teil „" + std::string(name) + "“ lässt sich nicht sicher bearbeiten (" +
           std::string(reason) + ")";
}
inline std::string office_duplicate_part(std::string_view name) {
    return "das Dokument enthält den Teil „" + std::string(name) + "“ mehr als einmal";
}
inline constexpr std::string_view OFFICE_RESULT_INCONSISTENT =
    "die bereinigte Fassung wäre in sich nicht stimmig";
inline std::string office_result_part_damaged(std::string_view name) {
    return "der Teil „" + std::string(name) +
           "“ der bereinigten Fassung ist kein wohlgeformtes XML";
}
inline std::string office_result_dangling(std::string_view name) {
    return "in der bereinigten Fassung verweist eine Beziehung auf den fehlenden Teil „" +
           std::string(name) + "“";
}
inline std::string office_result_untyped(std::string_view name) {
    return "der Teil „" + std::string(name) + "“ der bereinigten Fassung hat keinen Inhaltstyp";
}
inline constexpr std::string_view OFFICE_PHOTO_FAILED =
    "ein eingebettetes Bild ließ sich nicht bereinigen";
// The OpenDocument road (its other reasons are the Office road's).
inline constexpr std::string_view OPEN_DOCUMENT_ENCRYPTED =
    "das Dokument ist mit einem Kennwort verschlüsselt; verschlüsselte Dokumente kann Blanko "
    "nicht bereinigen";
inline std::string open_document_result_missing(std::string_view name) {
    return "in der bereinigten Fassung nennt das Manifest den fehlenden Teil „" +
           std::string(name) + "“";
}
inline constexpr std::string_view OPEN_DOCUMENT_RESULT_MIMETYPE =
    "in der bereinigten Fassung steht der Teil „mimetype“ nicht unkomprimiert an erster Stelle";

// The EPUB road.
inline constexpr std::string_view EPUB_NOT_A_PACKAGE =
    "das Buch ist kein lesbares ZIP-Paket (beschädigt oder unvollständig)";
inline constexpr std::string_view EPUB_REWRITE_FAILED =
    "das Buch konnte nicht neu geschrieben werden";
inline constexpr std::string_view EPUB_NO_PACKAGE_DOCUMENT =
    "das Buch nennt in „META-INF/container.xml“ kein Paketdokument";
inline std::string epub_package_document_missing(std::string_view name) {
    return "das Paketdokument „" + std::string(name) + "“ fehlt im Buch";
}
inline constexpr std::string_view EPUB_PROTECTED =
    "das Buch ist durch einen Kopierschutz (DRM) verschlüsselt und ließe sich bereinigt nicht "
    "mehr lesen";
inline constexpr std::string_view EPUB_RESULT_MIMETYPE =
    "in der bereinigten Fassung wäre „mimetype“ nicht der erste, unkomprimierte Eintrag mit "
    "„application/epub+zip“";
inline std::string epub_result_missing(std::string_view name) {
    return "in der bereinigten Fassung fehlt der Teil „" + std::string(name) +
           "“, den das Paketdokument nennt";
}

// What a document hides beneath its properties: groups and tags on the card.
// Each group or tag holds a word the page files under its category (Ersteller,
// Datum, Standort, Gerät, Text).
inline constexpr std::string_view HIDDEN_COMMENTS = "Kommentare";
inline constexpr std::string_view HIDDEN_CHANGES = "Änderungen";
inline constexpr std::string_view HIDDEN_PEOPLE = "Personen";
inline constexpr std::string_view HIDDEN_PHOTOS = "Eingebettete Bilder";
inline constexpr std::string_view HIDDEN_TEMPLATE = "Vorlage";
inline constexpr std::string_view HIDDEN_PRINTER = "Druckereinstellungen";
inline constexpr std::string_view HIDDEN_CUSTOM_XML = "Eingebettete XML-Teile";
inline constexpr std::string_view HIDDEN_PROPERTIES = "Dokumenteigenschaften";
inline constexpr std::string_view HIDDEN_VARIABLES = "Dokumentvariablen";
inline constexpr std::string_view HIDDEN_SESSIONS = "Bearbeitungssitzungen";
inline constexpr std::string_view HIDDEN_LOCATION = "Speicherort";
inline constexpr std::string_view HIDDEN_BOOK = "Buchangaben";
inline constexpr std::string_view HIDDEN_TABLE_OF_CONTENTS = "Inhaltsverzeichnis";
inline constexpr std::string_view HIDDEN_BOOK_FILES = "Dateien des Buchs";
inline constexpr std::string_view HIDDEN_ATTACHMENTS = "Anhänge";
inline constexpr std::string_view HIDDEN_ATTACHED_FILES = "Eingebettete Dateien";
inline constexpr std::string_view HIDDEN_MAIL_MERGE = "Serienbrief";
inline constexpr std::string_view HIDDEN_OBJECTS = "Eingebettete Objekte";
inline constexpr std::string_view HIDDEN_TAG_FILE_NAME = "Dateiname";
inline constexpr std::string_view HIDDEN_TAG_SIGNER = "Unterzeichner";
inline constexpr std::string_view HIDDEN_TAG_PLACE = "Ort";
inline constexpr std::string_view HIDDEN_TAG_REASON = "Grund";
inline constexpr std::string_view HIDDEN_TAG_CONTACT = "Kontakt";
inline constexpr std::string_view HIDDEN_TAG_DATA_SOURCE = "Verbindung";
inline constexpr std::string_view HIDDEN_TAG_QUERY = "Abfrage";
inline constexpr std::string_view HIDDEN_FIELDS = "Felder";
// A document's signature: its signer, date, place and reason.
inline constexpr std::string_view HIDDEN_SIGNATURE = "Signatur";
inline constexpr std::string_view HIDDEN_TAG_AUTHOR = "Autor";
inline constexpr std::string_view HIDDEN_TAG_NAME = "Name";
inline constexpr std::string_view HIDDEN_TAG_INITIALS = "Initialen";
inline constexpr std::string_view HIDDEN_TAG_USER_ID = "Benutzerkennung";
inline constexpr std::string_view HIDDEN_TAG_DATE = "Datum";
inline constexpr std::string_view HIDDEN_TAG_TEXT = "Text";
inline constexpr std::string_view HIDDEN_TAG_DELETED_TEXT = "Gelöschter Text";
inline constexpr std::string_view HIDDEN_TAG_PATH = "Pfad";
inline constexpr std::string_view HIDDEN_TAG_PRINTER = "Drucker";
inline constexpr std::string_view HIDDEN_TAG_SESSION_IDS = "Sitzungskennungen des Geräts";
inline constexpr std::string_view HIDDEN_TAG_LAST_MODIFIED_BY = "Zuletzt geändert von (Autor)";
inline constexpr std::string_view HIDDEN_TAG_CREATED = "Erstellt (Datum)";
inline constexpr std::string_view HIDDEN_TAG_MODIFIED = "Geändert (Datum)";
inline constexpr std::string_view HIDDEN_TAG_PRINTED = "Gedruckt (Datum)";
inline constexpr std::string_view HIDDEN_TAG_TITLE = "Titel";
inline constexpr std::string_view HIDDEN_TAG_SUBJECT = "Betreff";
inline constexpr std::string_view HIDDEN_TAG_DESCRIPTION = "Beschreibung";
inline constexpr std::string_view HIDDEN_TAG_KEYWORDS = "Stichwort";
inline constexpr std::string_view HIDDEN_TAG_CONTRIBUTOR = "Mitwirkende Person";
inline constexpr std::string_view HIDDEN_TAG_PUBLISHER = "Verlag";
inline constexpr std::string_view HIDDEN_TAG_RIGHTS = "Rechte";
inline constexpr std::string_view HIDDEN_TAG_SOURCE = "Quelle";
inline constexpr std::string_view HIDDEN_TAG_IDENTIFIER = "Kennung";
inline constexpr std::string_view HIDDEN_TAG_SORT_NAME = "Sortiername (Autor)";
inline constexpr std::string_view HIDDEN_TAG_ROLE = "Rolle";
inline constexpr std::string_view HIDDEN_TAG_GENERATOR = "Programm";
inline constexpr std::string_view HIDDEN_TAG_COMMENT = "Kommentar";
inline constexpr std::string_view HIDDEN_TAG_LINK = "Verweis";
inline constexpr std::string_view HIDDEN_TAG_SAVED = "Gespeichert (Datum)";
inline constexpr std::string_view HIDDEN_TAG_PURCHASE = "Käufer und Kaufdatum";
inline constexpr std::string_view HIDDEN_TAG_READING_POSITIONS = "Lesepositionen";
// An entry of the book's metadata that names itself (a tool's own key).
inline std::string book_entry_tag(std::string_view name) {
    return "Eintrag „" + std::string(name) + "“";
}
inline std::string session_ids(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " Kennung" : " Kennungen") +
           ", die Dokumente desselben Computers verbinden";
}
// An entry of a file inside a document: the tag and the inner file's name.
inline std::string inner_file_tag(std::string_view tag, std::string_view file) {
    return std::string(tag) + " (" + std::string(file) + ")";
}
// An embedded photo's entry: ExifTool's tag and the photo's name.
inline std::string embedded_photo_tag(std::string_view tag, std::string_view photo) {
    return std::string(tag) + " (" + std::string(photo) + ")";
}

// --- What a path leads to ------------------------------------------------------

// A path that the system would cut short at its NUL byte, naming another file.
inline constexpr std::string_view PATH_HOLDS_NUL =
    "Der Pfad enthält ein Nullzeichen und kann keine Datei bezeichnen";
// What a path leads to when that is no file with contents; after "sondern ".
inline constexpr std::string_view KIND_FOLDER = "ein Ordner";
inline constexpr std::string_view KIND_FIFO = "eine benannte Pipe (FIFO)";
inline constexpr std::string_view KIND_CHARACTER_DEVICE = "ein Zeichengerät";
inline constexpr std::string_view KIND_BLOCK_DEVICE = "ein Blockgerät";
inline constexpr std::string_view KIND_SOCKET = "ein Socket";
inline constexpr std::string_view KIND_UNKNOWN = "etwas Unbekanntes";
inline std::string not_a_regular_file(std::string_view kind) {
    return "keine gewöhnliche Datei, sondern " + std::string(kind);
}

// An error of the file system in words, the system's own text in brackets:
// "Datei nicht gefunden (No such file or directory (os error 2))".
inline std::string file_problem(int error_number, std::string_view system_text) {
    std::string_view words;
    switch (error_number) {
    case ENOENT: words = "Datei nicht gefunden"; break;
    case ENOTDIR: words = "ein Teil des Pfades ist kein Ordner"; break;
    case ELOOP: words = "Schleife aus symbolischen Links"; break;
    case EACCES:
    case EPERM: words = "keine Berechtigung"; break;
    case ENOSPC:
    case EDQUOT: words = "kein Speicherplatz mehr frei"; break;
    case ENAMETOOLONG: words = "Name zu lang"; break;
    case EROFS: words = "das Dateisystem ist nur lesbar"; break;
    case EISDIR: words = "ist ein Ordner"; break;
    case EIO: words = "Ein-/Ausgabefehler des Datenträgers"; break;
    case EMFILE:
    case ENFILE: words = "zu viele offene Dateien"; break;
    case ENOMEM: words = "nicht genug Arbeitsspeicher"; break;
    default: return std::string(system_text);
    }
    return std::string(words) + " (" + std::string(system_text) + ")";
}

// The same for a program that cannot be started.
inline std::string program_problem(int error_number, std::string_view system_text) {
    switch (error_number) {
    case ENOENT: return "Programm nicht gefunden (" + std::string(system_text) + ")";
    case EACCES:
        return "Programm nicht ausführbar: keine Berechtigung (" + std::string(system_text) + ")";
    case ENOEXEC:
        return "Programm nicht ausführbar: unbekanntes Format (" + std::string(system_text) + ")";
    default: return file_problem(error_number, system_text);
    }
}

// --- Starting programs -------------------------------------------------------

// A text for a program's command line that holds a NUL byte, which the system
// would cut short.
inline constexpr std::string_view NUL_IN_ARGUMENT = "Der Text enthält ein Nullzeichen";
// Said once on standard error where the system offers no sandbox for the tools.
inline constexpr std::string_view NO_SANDBOX =
    "Blanko: Dieses System bietet kein Landlock; die Werkzeuge laufen ohne Sandbox.";
// The sandbox for a tool could not be set up; the system's reason follows.
inline std::string sandbox_failed(std::string_view reason) {
    return "Sandbox für das Programm nicht einrichtbar: " + std::string(reason);
}

// --- Commands of the page ----------------------------------------------------

inline std::string command_not_found(std::string_view command) {
    return "Befehl `" + std::string(command) + "` nicht gefunden";
}
inline std::string invalid_argument(std::string_view command, std::string_view key,
                                    std::string_view problem) {
    return "ungültiges Argument `" + std::string(key) + "` für Befehl `" + std::string(command) +
           "`: " + std::string(problem);
}
inline constexpr std::string_view KEY_MISSING = "der Schlüssel fehlt";
inline constexpr std::string_view EXPECTED_TEXT_LIST = "erwartet eine Liste von Texten, erhalten: ";
inline constexpr std::string_view EXPECTED_FLAG = "erwartet true oder false, erhalten: ";
inline std::string element_not_text(std::size_t index, std::string_view type) {
    return "Element " + std::to_string(index) + " ist kein Text, sondern " + std::string(type);
}
// The kinds of JSON value, as they stand after "erhalten: ".
inline constexpr std::string_view JSON_NULL = "null";
inline constexpr std::string_view JSON_BOOLEAN = "ein Wahrheitswert";
inline constexpr std::string_view JSON_NUMBER = "eine Zahl";
inline constexpr std::string_view JSON_STRING = "ein Text";
inline constexpr std::string_view JSON_ARRAY = "eine Liste";
inline constexpr std::string_view JSON_OBJECT = "ein Objekt";

inline constexpr std::string_view PICKER_ONLY_IN_WINDOW =
    "Die Dateiauswahl gibt es nur im Programmfenster.";

// --- The updater -------------------------------------------------------------
// The page shows each of these after "Update-Prüfung nicht möglich:".

// install_update's check found no newer release.
inline constexpr std::string_view NO_UPDATE_AVAILABLE = "Kein Update verfügbar";

// The build has no update address or key (a development build, or one whose
// publisher set none).
inline constexpr std::string_view UPDATER_NOT_CONFIGURED =
    "Für diese Ausgabe von Blanko ist kein Update-Server eingerichtet";
inline std::string update_endpoint_not_https(std::string_view address) {
    return "Die Update-Adresse ist keine HTTPS-Adresse: " + std::string(address);
}
inline std::string running_version_invalid(std::string_view version) {
    return "Die eigene Versionsnummer ist ungültig: " + std::string(version);
}
// The compiled-in public key cannot be read; the reason follows.
inline std::string public_key_invalid(std::string_view reason) {
    return "Der Update-Schlüssel ist ungültig: " + std::string(reason);
}
inline constexpr std::string_view KEY_NOT_BASE64 = "kein Base64-Text";
inline constexpr std::string_view KEY_NOT_MINISIGN = "keine minisign-Schlüsseldatei";
inline constexpr std::string_view KEY_UNKNOWN_ALGORITHM = "unbekanntes Signaturverfahren";
inline constexpr std::string_view NO_CRYPTO = "die Kryptobibliothek ist nicht startbar";

// Fetching the release manifest; the transfer's own error text follows.
inline std::string update_server_failed(std::string_view reason) {
    return "Verbindung zum Update-Server fehlgeschlagen: " + std::string(reason);
}
inline constexpr std::string_view RESPONSE_TOO_LARGE = "die Antwort ist zu groß";
// The manifest is not what the updater expects; the reason follows.
inline std::string manifest_unreadable(std::string_view reason) {
    return "Update-Beschreibung nicht lesbar: " + std::string(reason);
}
inline constexpr std::string_view MANIFEST_NOT_JSON = "kein gültiges JSON-Objekt";
inline std::string manifest_field_missing(std::string_view field) {
    return "das Feld „" + std::string(field) + "“ fehlt oder ist kein Text";
}
inline std::string manifest_version_invalid(std::string_view version) {
    return "„" + std::string(version) + "“ ist keine gültige Versionsnummer";
}
inline std::string manifest_field_not_object(std::string_view field) {
    return "das Feld „" + std::string(field) + "“ ist kein Objekt";
}

// Downloading the release package; the transfer's own error text follows.
inline std::string download_failed(std::string_view reason) {
    return "Download des Updates fehlgeschlagen: " + std::string(reason);
}
// The signature check refused the download; the failed check follows.
inline std::string signature_invalid(std::string_view reason) {
    return "Die Signatur des Updates ist ungültig: " + std::string(reason);
}
inline constexpr std::string_view SIGNATURE_UNREADABLE = "keine lesbare minisign-Signatur";
inline constexpr std::string_view SIGNATURE_UNKNOWN_ALGORITHM = "unbekanntes Signaturverfahren";
inline constexpr std::string_view SIGNATURE_OTHER_KEY = "mit einem anderen Schlüssel signiert";
inline constexpr std::string_view SIGNATURE_MISMATCH =
    "sie passt nicht zur heruntergeladenen Datei";
inline constexpr std::string_view TRUSTED_COMMENT_MISMATCH =
    "der signierte Kommentar wurde verändert";
inline std::string signature_check_failed(std::string_view reason) {
    return "Die Signatur des Updates kann nicht geprüft werden: " + std::string(reason);
}

// Unpacking the verified package; the reason follows.
inline std::string package_unreadable(std::string_view reason) {
    return "Das Update-Paket kann nicht entpackt werden: " + std::string(reason);
}
// An entry the updater does not unpack: its name, then why.
inline std::string package_entry_refused(std::string_view name, std::string_view reason) {
    return "Das Update-Paket enthält einen unzulässigen Eintrag „" + std::string(name) +
           "“: " + std::string(reason);
}
inline constexpr std::string_view ENTRY_ABSOLUTE = "ein absoluter Pfad";
inline constexpr std::string_view ENTRY_PARENT = "„..“ im Pfad";
inline constexpr std::string_view ENTRY_KIND = "weder Datei noch Ordner noch Verknüpfung";
inline constexpr std::string_view ENTRY_LINK_OUTSIDE =
    "eine Verknüpfung aus dem Programmordner hinaus";
inline constexpr std::string_view ENTRY_THROUGH_LINK = "ein Pfad durch eine Verknüpfung";
inline constexpr std::string_view ENTRY_TWICE = "der Eintrag kommt doppelt vor";
// The unpacked package is not a complete program folder of this release.
inline std::string package_not_a_bundle(std::string_view reason) {
    return "Das Update-Paket ist kein vollständiger Blanko-Programmordner: " + std::string(reason);
}
inline std::string bundle_part_missing(std::string_view part) {
    return std::string(part) + " fehlt";
}
inline std::string bundle_version_mismatch(std::string_view found_version,
                                           std::string_view found_platform,
                                           std::string_view offered_version,
                                           std::string_view offered_platform) {
    return "es ist Version " + std::string(found_version) + " für " + std::string(found_platform) +
           " statt " + std::string(offered_version) + " für " + std::string(offered_platform);
}

// The running copy cannot replace itself; the reason follows.
inline std::string not_updatable(std::string_view reason) {
    return "Diese Installation kann sich nicht selbst aktualisieren: " + std::string(reason);
}
inline constexpr std::string_view NOT_A_BUNDLE =
    "Blanko wurde nicht als eigener Programmordner installiert (etwa über die Paketverwaltung "
    "des Systems); bitte auf demselben Weg aktualisieren";
inline std::string bundle_foreign_entry(std::string_view path) {
    return "der Ordner " + std::string(path) + " enthält nicht nur Blanko";
}
inline std::string no_write_permission(std::string_view path) {
    return "keine Schreibrechte für " + std::string(path);
}
// Preparing or swapping the program folder; the system's reason follows.
inline std::string install_failed(std::string_view reason) {
    return "Das Update konnte nicht installiert werden: " + std::string(reason);
}
inline constexpr std::string_view NO_ATOMIC_SWAP =
    "das Dateisystem kann zwei Ordner nicht in einem Schritt tauschen";

// --- The window ----------------------------------------------------------------

inline constexpr std::string_view PICK_DIALOG_TITLE = "Dateien auswählen";
// Printed on standard error before the program ends with status 101.
inline constexpr std::string_view START_FAILED = "Blanko konnte nicht gestartet werden: ";
inline constexpr std::string_view UNKNOWN_PROGRAM_ARGUMENT =
    "blanko: unbekanntes Argument wird übergangen: ";
// Calls of the page that cannot be taken.
inline constexpr std::string_view CALL_FROM_FOREIGN_PAGE = "Aufruf abgelehnt: fremde Seite";
inline constexpr std::string_view CALL_NOT_JSON = "Aufruf nicht lesbar: kein JSON-Text";
inline constexpr std::string_view CALL_NOT_OBJECT = "Aufruf nicht lesbar: kein JSON-Objekt";
inline constexpr std::string_view CALL_WITHOUT_COMMAND =
    "Aufruf nicht lesbar: der Befehlsname fehlt";
inline constexpr std::string_view INTERNAL_ERROR = "interner Fehler: ";
inline constexpr std::string_view INTERNAL_ERROR_UNKNOWN = "interner Fehler";
inline constexpr std::string_view UNKNOWN_ERROR = "unbekannter Fehler";
inline constexpr std::string_view WORKER_NOT_STARTABLE = "Arbeits-Thread nicht startbar: ";
inline constexpr std::string_view TASK_NOT_STARTABLE = "Aufgabe nicht startbar: ";

// --- blanko-cli ------------------------------------------------------------------

inline constexpr std::string_view CLI_HELP =
    R"(Aufruf:
  blanko-cli inspect [--json] PFAD...
      Zeigt die privaten Metadaten jeder Datei (Gruppe, Feld, Wert), die Zahl
      der technischen Einträge und Lesefehler. Ordner werden nach unterstützten
      Dateien durchsucht. Mit --json: die Berichte als JSON.
  blanko-cli clean [--copy] [--keep-mtime] PFAD...
      Entfernt die Metadaten. --copy bereinigt eine Kopie neben der Datei
      ("Name_clean.ext") und lässt das Original unverändert; --keep-mtime behält
      das Änderungsdatum. Ordner werden wie bei inspect durchsucht.
  blanko-cli invoke BEFEHL [JSON]
      Führt einen Befehl der Oberfläche aus (read_metadata, clean_files,
      pick_files, check_update, install_update) und gibt seine JSON-Antwort aus.
  blanko-cli --help
      Zeigt diese Hilfe.

Exit-Status: 0 bei Erfolg, 1 wenn ein Befehl oder eine Datei fehlschlug,
2 bei falschem Aufruf oder unbekanntem Befehl.
)";
inline constexpr std::string_view CLI_PREFIX = "blanko-cli: ";
inline constexpr std::string_view CLI_HELP_HINT = "\"blanko-cli --help\" zeigt die Aufrufe.";
inline constexpr std::string_view CLI_NO_VERB = "kein Befehl angegeben";
inline std::string cli_unknown_verb(std::string_view verb) {
    return "unbekannter Befehl " + std::string(verb);
}
inline std::string cli_unknown_option(std::string_view option) {
    return "unbekannte Option " + std::string(option);
}
inline constexpr std::string_view CLI_INVOKE_USAGE =
    "invoke erwartet BEFEHL und höchstens ein JSON-Argument";
inline constexpr std::string_view CLI_INVOKE_NOT_JSON = "das Argument ist kein gültiges JSON";
inline constexpr std::string_view CLI_INSPECT_NEEDS_PATH = "inspect erwartet mindestens einen Pfad";
inline constexpr std::string_view CLI_CLEAN_NEEDS_PATH = "clean erwartet mindestens einen Pfad";
inline constexpr std::string_view CLI_UNEXPECTED_ERROR = "unerwarteter Fehler: ";
inline constexpr std::string_view CLI_NO_SUPPORTED_FILES = "Keine unterstützten Dateien gefunden.";
inline constexpr std::string_view CLI_ERROR = "Fehler: ";
inline constexpr std::string_view CLI_NO_PRIVATE_METADATA = "Keine privaten Metadaten gefunden.";
inline std::string cli_private_metadata(std::size_t count) {
    return "Private Metadaten (" + std::to_string(count) + "):";
}
inline std::string cli_technical_entries(std::size_t count) {
    return "Technische Einträge: " + std::to_string(count);
}
inline constexpr std::string_view CLI_CLEANED_COPY = "Bereinigte Kopie: ";
inline std::string cli_fields_removed(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " Feld" : " Felder") + " entfernt";
}
inline constexpr std::string_view CLI_NO_PRIVATE_METADATA_LEFT = "Keine privaten Metadaten mehr.";
inline std::string cli_remaining(std::size_t count) {
    return "Verbleibend (" + std::to_string(count) + "):";
}

}  // namespace blanko::texts
