// The rule pack: document, built-in pack, evaluator, verification, store, updater.
