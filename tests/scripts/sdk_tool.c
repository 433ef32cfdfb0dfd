/* Stand-in for the SDK's command-line tools, one program under several names
 * (ml.exe, link.exe, lib.exe and the import library maker of the include
 * folder), so that scripts/kiln's set-up, relay and summary can be tried
 * without the SDK. Like the real tools these are 32-bit console programs when
 * built by the i686 compiler.
 *
 * ml    /c ... SOURCE.asm   prints "Assembling: SOURCE.asm" from its message
 *                           file ml.err beside it, read by offsets that count
 *                           CR LF line ends (an LF-only file garbles it); each
 *                           "include" file must exist; a line holding FAIL is
 *                           an error; writes SOURCE.obj naming the includelibs.
 * link  ... /LIBPATH:DIR X.obj  every library the object names must exist;
 *                           writes X.exe, or X.dll with /DLL.
 * lib   [/def:F] [/out:N] X.obj ...  writes N (default: the first object's name .lib).
 * makeimp NAME.inc          writes NAME.lib in the current folder (a stub).
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char *readAll(const char *path, long *size)
{
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *text = malloc((size_t)n + 1);
    if (fread(text, 1, (size_t)n, f) != (size_t)n) n = 0;
    text[n] = 0;
    fclose(f);
    if (size) *size = n;
    return text;
}

static int writeText(const char *path, const char *text)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        printf("cannot write %s\r\n", path);
        return 1;
    }
    fputs(text, f);
    fclose(f);
    return 0;
}

static const char *baseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

static void unquote(char *text)
{
    size_t n = strlen(text);
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
        memmove(text, text + 1, n - 2);
        text[n - 2] = 0;
    }
}

static int startsWithIgnoringCase(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (tolower((unsigned char)*text) != tolower((unsigned char)*prefix)) return 0;
    return 1;
}

static void replaceExtension(char *path, const char *extension)
{
    char *dot = strrchr(path, '.');
    if (dot && dot > baseName(path) - 1) *dot = 0;
    strcat(path, extension);
}

/* Message `number` (from 0; 0 is the file's title) of ml.err, found by line lengths plus two bytes for CR LF. */
static void message(const char *program, int number, char *out, size_t room)
{
    char path[1024];
    strcpy(path, program);
    char *end = (char *)baseName(path);
    strcpy(end, "ml.err");
    long size = 0;
    char *text = readAll(path, &size);
    out[0] = 0;
    if (!text) return;
    long at = 0;
    for (int i = 0; i < number && at < size; ++i) {
        long length = 0;
        while (at + length < size && text[at + length] != '\r' && text[at + length] != '\n') ++length;
        at += length + 2;
    }
    size_t n = 0;
    while (at < size && text[at] != '\r' && n + 1 < room) out[n++] = text[at++];
    out[n] = 0;
    free(text);
}

static int assemble(const char *program, int argc, char **argv)
{
    const char *source = NULL;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '/' && argv[i][0] != '-') source = argv[i];
    if (!source) {
        puts("ml: no source\r");
        return 1;
    }
    char format[256];
    message(program, 1, format, sizeof format);
    printf(format, baseName(source));
    printf("\r\n");
    char *text = readAll(source, NULL);
    if (!text) {
        printf("error A1000: cannot open file : %s\r\n", source);
        return 1;
    }
    char object[1024] = "";
    int lineNumber = 0;
    for (char *line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
        ++lineNumber;
        char *cr = strchr(line, '\r');
        if (cr) *cr = 0;
        while (*line == ' ' || *line == '\t') ++line;
        if (strstr(line, "FAIL")) {
            message(program, 2, format, sizeof format);
            printf("%s(%d) : ", source, lineNumber);
            printf(format, line);
            printf("\r\n");
            return 1;
        }
        if (startsWithIgnoringCase(line, "include ")) {
            char *name = line + 8;
            while (*name == ' ') ++name;
            FILE *f = fopen(name, "rb");
            if (!f) {
                printf("%s(%d) : fatal error A1000: cannot open file : %s\r\n", source, lineNumber, name);
                return 1;
            }
            fclose(f);
        } else if (startsWithIgnoringCase(line, "includelib ")) {
            char *name = line + 11;
            while (*name == ' ') ++name;
            strcat(object, name);
            strcat(object, "\r\n");
        }
    }
    char path[1024];
    strcpy(path, baseName(source));
    replaceExtension(path, ".obj");
    return writeText(path, object);
}

static int link(int argc, char **argv)
{
    const char *object = NULL;
    int dll = 0;
    for (int i = 1; i < argc; ++i) {
        if (startsWithIgnoringCase(argv[i], "/dll")) dll = 1;
        if (argv[i][0] != '/') object = argv[i];
    }
    if (!object) {
        puts("LINK : fatal error LNK1561: no object\r");
        return 1;
    }
    char *libraries = readAll(object, NULL);
    if (!libraries) {
        printf("LINK : fatal error LNK1181: cannot open input file \"%s\"\r\n", object);
        return 1;
    }
    for (char *name = strtok(libraries, "\r\n"); name; name = strtok(NULL, "\r\n")) {
        FILE *f = fopen(name, "rb");
        if (!f) {
            printf("LINK : fatal error LNK1104: cannot open file \"%s\"\r\n", name);
            return 1;
        }
        fclose(f);
    }
    char path[1024];
    strcpy(path, baseName(object));
    replaceExtension(path, dll ? ".dll" : ".exe");
    return writeText(path, "program\r\n");
}

/* Appends " _NAME" for each name below the EXPORTS line of a definition file,
   as an import library holds the decorated names. */
static void addExports(char *content, size_t size, const char *definitions)
{
    FILE *file = fopen(definitions, "rb");
    if (!file) return;
    char line[256];
    int exports = 0;
    while (fgets(line, sizeof line, file)) {
        char name[256];
        if (sscanf(line, " %255s", name) != 1) continue;
        if (startsWithIgnoringCase(name, "EXPORTS")) { exports = 1; continue; }
        if (exports && strlen(content) + strlen(name) + 3 < size) {
            strcat(content, " _");
            strcat(content, name);
        }
    }
    fclose(file);
}

static int library(int argc, char **argv)
{
    char out[1024] = "";
    char content[4096] = "library of";
    for (int i = 1; i < argc; ++i) {
        if (startsWithIgnoringCase(argv[i], "/out:")) {
            strcpy(out, argv[i] + 5);
            unquote(out);
        } else if (startsWithIgnoringCase(argv[i], "/def:")) {
            strcat(content, " import library from ");
            strcat(content, argv[i] + 5);
            addExports(content, sizeof content, argv[i] + 5);
        } else if (argv[i][0] != '/') {
            if (!out[0]) {
                strcpy(out, baseName(argv[i]));
                replaceExtension(out, ".lib");
            }
            strcat(content, " ");
            strcat(content, argv[i]);
        }
    }
    if (!out[0]) {
        puts("LIB : fatal error LNK1149: no output file\r");
        return 1;
    }
    strcat(content, "\r\n");
    return writeText(out, content);
}

static int importLibrary(int argc, char **argv)
{
    if (argc < 2) return 1;
    char path[1024];
    strcpy(path, baseName(argv[1]));
    replaceExtension(path, ".lib");
    return writeText(path, "stub import library __IMPORT_DESCRIPTOR\r\n");
}

int main(int argc, char **argv)
{
    char name[256];
    strncpy(name, baseName(argv[0]), sizeof name - 1);
    name[sizeof name - 1] = 0;
    for (char *p = name; *p; ++p) *p = (char)tolower((unsigned char)*p);
    char *dot = strrchr(name, '.');
    if (dot) *dot = 0;
    if (strcmp(name, "ml") == 0) return assemble(argv[0], argc, argv);
    if (strcmp(name, "link") == 0) return link(argc, argv);
    if (strcmp(name, "lib") == 0) return library(argc, argv);
    return importLibrary(argc, argv);
}
