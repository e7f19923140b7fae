#!/usr/bin/env bash
# Holds every #include under Sources/, Tests/, bench/ and fuzz/ to scripts/layers.txt. Prints
# each include that its rules refuse, with the file and line, and fails if there is one.
#   scripts/check-layers.sh [tree]
# checks the checkout, or the given tree (which must hold those four folders) by the checkout's
# rules.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${1:-$root}"

find Sources Tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
  awk -v rulesFile="$root/scripts/layers.txt" '
    function trim(text) { gsub(/^[ \t]+|[ \t]+$/, "", text); return text }

    # A rule pattern as an anchored regular expression that matches the path itself or
    # anything below it; "*" stands for any name within one folder.
    function patternRegex(pattern,   regex) {
      regex = pattern
      gsub(/[.+?()|{}^$\[\]\\]/, "\\\\&", regex)
      gsub(/\*/, "[^/]*", regex)
      return "^" regex "(/|$)"
    }

    # Folds "." and ".." out of a relative path.
    function normalized(path,   parts, count, kept, i, result, stack) {
      count = split(path, parts, "/")
      kept = 0
      for (i = 1; i <= count; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && kept > 0) { kept--; continue }
        stack[++kept] = parts[i]
      }
      result = ""
      for (i = 1; i <= kept; i++) result = result (i > 1 ? "/" : "") stack[i]
      return result
    }

    function folderOf(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "" }

    # The rule of the longest folder that holds the file, or 0.
    function ruleFor(file,   i, best, bestLength) {
      best = 0; bestLength = -1
      for (i = 1; i <= ruleCount; i++) {
        if (file ~ ("^" ruleFolderRegex[i]) && length(ruleFolder[i]) > bestLength) {
          best = i; bestLength = length(ruleFolder[i])
        }
      }
      return best
    }

    # Whether the rule lets a source include the header of ours at `target`.
    function allows(rule, target,   i, verdict, longest) {
      verdict = 0; longest = -1
      for (i = 1; i <= entryCount[rule]; i++) {
        if (target ~ entryRegex[rule, i] && length(entry[rule, i]) > longest) {
          longest = length(entry[rule, i]); verdict = !entryDenied[rule, i]
        }
      }
      return verdict
    }

    # Where a quoted include leads: beside the including file first, then the include roots.
    function resolve(file, header,   candidate) {
      candidate = normalized(folderOf(file) "/" header)
      if (candidate in tree) return candidate
      if (("Sources/" header) in tree) return "Sources/" header
      if (("Tests/" header) in tree) return "Tests/" header
      return ""
    }

    function refuse(file, lineNumber, text, reason) {
      printf "%s:%d: %s (%s)\n", file, lineNumber, trim(text), reason
      failures++
    }

    # The words of a line after the first, each "=name" replaced by the words of that set.
    function expanded(words, count,   i, result) {
      result = ""
      for (i = 2; i <= count; i++) {
        if (words[i] ~ /^=/) {
          if (!(words[i] in sets)) {
            printf "scripts/layers.txt: %s is used before it is named\n", words[i]
            broken = 1
            continue
          }
          result = result " " sets[words[i]]
        } else {
          result = result " " words[i]
        }
      }
      return trim(result)
    }

    BEGIN {
      while ((getline line < rulesFile) > 0) {
        sub(/#.*/, "", line)
        if (trim(line) == "") continue
        count = split(trim(line), words, /[ \t]+/)
        if (words[1] ~ /^=/) { sets[words[1]] = expanded(words, count); continue }
        count = split(words[1] " " expanded(words, count), fields, /[ \t]+/)
        ruleCount++
        ruleFolder[ruleCount] = fields[1]
        ruleFolderRegex[ruleCount] = substr(patternRegex(fields[1]), 2)
        for (i = 2; i <= count; i++) {
          if (fields[i] == "<std>") { allowsStandard[ruleCount] = 1; continue }
          if (fields[i] == "<*>") { allowsSystem[ruleCount] = 1; continue }
          n = ++entryCount[ruleCount]
          entryDenied[ruleCount, n] = fields[i] ~ /^!/
          entry[ruleCount, n] = fields[i]
          sub(/^!/, "", entry[ruleCount, n])
          entryRegex[ruleCount, n] = patternRegex(entry[ruleCount, n])
        }
      }
      close(rulesFile)
    }

    { files[++fileCount] = $0; tree[$0] = 1 }

    END {
      if (broken) exit 2
      for (f = 1; f <= fileCount; f++) {
        file = files[f]
        rule = ruleFor(file)
        lineNumber = 0
        while ((getline text < file) > 0) {
          lineNumber++
          if (text !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
          header = text
          sub(/^[ \t]*#[ \t]*include[ \t]*/, "", header)
          quoted = substr(header, 1, 1) == "\""
          header = substr(header, 2)
          sub(/[">].*/, "", header)
          if (rule == 0) {
            refuse(file, lineNumber, text, "no line of scripts/layers.txt covers " file)
          } else if (quoted) {
            target = resolve(file, header)
            if (target == "") {
              refuse(file, lineNumber, text, "no such header in the tree")
            } else if (!allows(rule, target)) {
              refuse(file, lineNumber, text, ruleFolder[rule] " may not include " target)
            }
          } else if (!allowsSystem[rule]) {
            # The standard library names its C++ headers without a folder or an extension.
            if (!allowsStandard[rule] || header ~ /[\/.]/) {
              refuse(file, lineNumber, text, ruleFolder[rule] " may include only the standard library")
            }
          }
        }
        close(file)
      }
      if (failures > 0) {
        printf "%d include(s) break the layering of scripts/layers.txt\n", failures
        exit 1
      }
    }
  '
