#!/usr/bin/python3
"""Checks that every Debian package the build really used is installed by
scripts/install-deps.sh, itself or through the packages it lists.

A machine that happens to have a -dev package builds fine while a newcomer's
fresh Debian stops at the link. So the check starts from what the compiler and
the linker read (the depfiles of every object, the link line of every target),
finds the package that owns each file with `dpkg -S`, and follows the
Depends and Pre-Depends of the listed packages as apt would on a fresh
machine. What scripts/run.sh builds must come from its own packages; the rest
may also use the packages that the test command adds.

  scripts/check-build-packages.py [--run-targets T,T] TREE...

The first TREE is the one that scripts/run.sh builds; each must be a tree of
CMake's Makefile generator, as the test command configures. Exit status 0 when
every package is covered, 1 naming each one that is not, 2 on a usage error.
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Another list, for the check's own test.
INSTALL_DEPS = os.environ.get("ZAMREL_INSTALL_DEPS") or os.path.join(ROOT, "scripts", "install-deps.sh")


def listed_packages(which):
    out = subprocess.run([INSTALL_DEPS, "--list", which], check=True, capture_output=True, text=True).stdout
    return set(out.split())


class Target:
    def __init__(self, tree, target_dir):
        self.tree = tree
        self.name = os.path.basename(target_dir)[: -len(".dir")]
        # The compiler and the linker run in the folder that holds CMakeFiles/.
        self.work_dir = os.path.dirname(os.path.dirname(target_dir))
        self.target_dir = target_dir
        self.output = None
        self.inputs = []  # archives and shared libraries, as absolute paths
        self.link_flags = []  # -lNAME
        self.search_dirs = []  # -LDIR
        self._read_link_line()

    def _resolve(self, path):
        return os.path.normpath(os.path.join(self.work_dir, path))

    def _read_link_line(self):
        link_txt = os.path.join(self.target_dir, "link.txt")
        if not os.path.exists(link_txt):
            return
        with open(link_txt) as f:
            for line in f:
                words = shlex.split(line)
                if not words:
                    continue
                tool = os.path.basename(words[0])
                if tool.endswith("ar") and len(words) > 2 and words[1] in ("qc", "cr", "rc", "qcs"):
                    self.output = self._resolve(words[2])
                    continue
                if tool.endswith("ranlib"):
                    continue
                for i, word in enumerate(words[1:], start=1):
                    if words[i - 1] == "-o":
                        self.output = self._resolve(word)
                    elif word.startswith("-l") and len(word) > 2:
                        self.link_flags.append(word[2:])
                    elif word.startswith("-L") and len(word) > 2:
                        self.search_dirs.append(self._resolve(word[2:]))
                    elif not word.startswith("-") and re.search(r"\.(a|so)(\.[0-9.]+)?$", word):
                        self.inputs.append(self._resolve(word))

    def depfile_paths(self):
        paths = set()
        for depfile in glob.glob(os.path.join(self.target_dir, "**", "*.o.d"), recursive=True):
            with open(depfile, errors="replace") as f:
                text = f.read().replace("\\\n", " ")
            # The first word names the object; a space inside a path is escaped.
            words = re.split(r"(?<!\\)\s+", text.strip())[1:]
            for word in words:
                word = word.replace("\\ ", " ")
                if word and not word.endswith(":"):
                    paths.add(self._resolve(word))
        return paths


def read_tree(tree):
    targets = {}
    for target_dir in glob.glob(os.path.join(tree, "**", "CMakeFiles", "*.dir"), recursive=True):
        target = Target(tree, target_dir)
        targets[target.name] = target
    return targets


def cache_entry(tree, name, default):
    with open(os.path.join(tree, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return default


def compiler_of(tree):
    return cache_entry(tree, "CMAKE_CXX_COMPILER", "c++")


def resolve_link_flag(compiler, search_dirs, name):
    """The file that -lNAME names, as the linker finds it, or None."""
    for folder in search_dirs:
        for suffix in (".so", ".a"):
            candidate = os.path.join(folder, "lib" + name + suffix)
            if os.path.exists(candidate):
                return candidate
    for suffix in (".so", ".a"):
        found = subprocess.run([compiler, "-print-file-name=lib" + name + suffix],
                               capture_output=True, text=True).stdout.strip()
        if os.path.isabs(found) and os.path.exists(found):
            return os.path.normpath(found)
    return None


def used_files(targets, names, compiler):
    """Files outside the project that the named targets read, each with the first target that read it."""
    by_output = {t.output: t for t in targets.values() if t.output}
    files = {}
    pending = list(names)
    seen = set()
    while pending:
        name = pending.pop()
        if name in seen or name not in targets:
            continue
        seen.add(name)
        target = targets[name]
        for path in target.depfile_paths():
            files.setdefault(path, name)
        for path in target.inputs:
            if path in by_output:
                pending.append(by_output[path].name)
            else:
                files.setdefault(path, name)
        for flag in target.link_flags:
            path = resolve_link_flag(compiler, target.search_dirs, flag)
            if path:
                files.setdefault(path, name)
            else:
                print(f"warning: -l{flag} of {name} is found nowhere", file=sys.stderr)
    trees = {os.path.realpath(t.tree) for t in targets.values()}
    outside = {}
    for path, name in files.items():
        real = os.path.realpath(path)
        if any(real.startswith(ROOT + os.sep) or real.startswith(tree + os.sep) for tree in trees | {ROOT}):
            continue
        outside[path] = name
    return outside


def alternatives(path):
    """The path as given, then as Debian's merged /usr may have recorded it."""
    yield path
    for short in ("/bin/", "/sbin/", "/lib/", "/lib64/"):
        if path.startswith("/usr" + short):
            yield path[len("/usr"):]
        elif path.startswith(short):
            yield "/usr" + path
    yield os.path.realpath(path)


def owners(paths):
    """Maps each path to the packages that own it (empty when none does)."""
    wanted = {}
    for path in paths:
        for candidate in alternatives(path):
            wanted.setdefault(candidate, set()).add(path)
    result = {path: set() for path in paths}
    names = sorted(wanted)
    for start in range(0, len(names), 2000):
        chunk = names[start:start + 2000]
        out = subprocess.run(["dpkg", "-S"] + chunk, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            packages, owned = line.split(": ", 1)
            for original in wanted.get(owned, ()):
                result[original].update(p.strip().split(":")[0] for p in packages.split(","))
    return result


def installed_relations():
    """Installed packages with their dependency clauses, and who provides what."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${db:Status-Status}\t${Provides}\t${Pre-Depends}, ${Depends}\n"],
                         capture_output=True, text=True, check=True).stdout
    depends = {}
    provides = {}
    for line in out.splitlines():
        name, status, provided, relations = (line.split("\t") + ["", "", ""])[:4]
        if status != "installed":
            continue
        clauses = []
        for clause in relations.split(","):
            options = [re.sub(r"\s*\(.*?\)|:\w+", "", option).strip() for option in clause.split("|")]
            options = [o for o in options if o]
            if options:
                clauses.append(options)
        depends.setdefault(name, []).extend(clauses)
        for virtual in provided.split(","):
            virtual = re.sub(r"\s*\(.*?\)", "", virtual).strip()
            if virtual:
                provides.setdefault(virtual, set()).add(name)
    return depends, provides


def pulled_in(listed, depends, provides):
    """The listed packages and everything their Depends and Pre-Depends bring,
    taking of each choice the first one this machine has, as apt takes the first."""
    closure = set()
    pending = list(listed)
    while pending:
        name = pending.pop()
        if name in closure:
            continue
        closure.add(name)
        for options in depends.get(name, []):
            for option in options:
                chosen = [option] if option in depends else sorted(provides.get(option, ()))
                if chosen:
                    pending.extend(chosen)
                    break
    return closure


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run-targets", default="zamrel,zamrel-board-sim",
                        help="the targets that scripts/run.sh builds in the first tree")
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args()
    trees = [os.path.realpath(t) for t in args.trees]
    for tree in trees:
        if not os.path.exists(os.path.join(tree, "CMakeCache.txt")):
            print(f"{tree} is not a configured build tree", file=sys.stderr)
            return 2
        # Other generators keep the dependencies and link lines elsewhere:
        # read as if it were a Makefile tree, such a tree would seem to use no package.
        generator = cache_entry(tree, "CMAKE_GENERATOR", "")
        if generator != "Unix Makefiles":
            print(f"{tree} was generated for {generator or 'an unknown generator'}; the check reads the "
                  "dependency files and link lines of a Unix Makefiles tree, as the test command builds",
                  file=sys.stderr)
            return 2

    run_listed = listed_packages("run")
    test_listed = listed_packages("test")
    depends, provides = installed_relations()
    missing_listed = sorted(p for p in run_listed | test_listed if p not in depends)
    if missing_listed:
        print("listed in scripts/install-deps.sh but not installed: " + " ".join(missing_listed))
        return 1
    run_closure = pulled_in(run_listed, depends, provides)
    all_closure = pulled_in(run_listed | test_listed, depends, provides)

    # (tree, target, path, for the run command?)
    uses = []
    for index, tree in enumerate(trees):
        targets = read_tree(tree)
        compiler = compiler_of(tree)
        run_names = [n for n in args.run_targets.split(",") if n] if index == 0 else []
        missing_targets = [n for n in run_names if n not in targets]
        if missing_targets:
            print(f"{tree} has no target {', '.join(missing_targets)}", file=sys.stderr)
            return 2
        run_files = used_files(targets, run_names, compiler)
        all_files = used_files(targets, list(targets), compiler)
        for path, name in run_files.items():
            uses.append((tree, name, path, True))
        for path, name in all_files.items():
            if path not in run_files:
                uses.append((tree, name, path, False))

    owned = owners({path for _, _, path, _ in uses})
    problems = {}
    used_packages = set()
    run_packages = set()
    for tree, name, path, for_run in uses:
        packages = owned[path]
        if not packages:
            problems.setdefault(f"{path} belongs to no Debian package", (tree, name, path))
            continue
        used_packages |= packages
        if for_run:
            run_packages |= packages
        closure = run_closure if for_run else all_closure
        # A file that several packages share is covered when one of them is.
        if packages & closure:
            continue
        package = sorted(packages)[0]
        if for_run and packages & all_closure:
            problem = (f"{package} is used by what scripts/run.sh builds but only the test command "
                       "installs it (scripts/install-deps.sh --test)")
        else:
            problem = (f"{package} is neither in scripts/install-deps.sh nor pulled in "
                       "by a package listed there")
        problems.setdefault(problem, (tree, name, path))

    print(f"the build used {len(used_packages)} Debian packages ({len(run_packages)} for scripts/run.sh): "
          + " ".join(sorted(used_packages)))
    for problem, (tree, name, path) in sorted(problems.items()):
        print(f"MISSING PACKAGE: {problem}; e.g. {path}, used by {name} in {os.path.relpath(tree, ROOT)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
