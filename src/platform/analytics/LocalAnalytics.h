/*
 * Three analytics services built alike: each implements one interface, shapes its calls into JSON
 * and hands them to a recorder it owns, so buffering, trimming and flushing live in one place.
 * They share no state with each other. Only the game service depends on call order, since
 * Initialise has to succeed before its events are kept.
 */
#pragma once

#include "platform/analytics/AnalyticsRecorder.h"
#include "platform/analytics/AppAnalytics.h"
#include "platform/analytics/EngineAnalytics.h"
#include "platform/analytics/GameAnalytics.h"

namespace platform {

// The local analytics services: each writes its own event shapes to its own file
// ("/analytics/<service>/file" in the data folder) and keeps them for tests in Recorder().
class LocalEngineAnalytics : public EngineAnalytics {
public:
    LocalEngineAnalytics();
    void CustomEvent(const std::string& name) override;
    void CustomEvent(const std::string& name, const std::map<std::string, Value>& data) override;
    void Transaction(const std::string& productId, double price, const std::string& currency,
                     const std::string& transactionId, const std::string& signature) override;
    // The interface returns nothing, so the recorder's success flag is dropped here; call
    // Recorder().Flush() to learn the outcome.
    void Flush() override { recorder.Flush(); }
    AnalyticsRecorder& Recorder() { return recorder; }

private:
    // Owned by value: destroying the service destroys the recorder, which flushes.
    AnalyticsRecorder recorder;
};

// Needs no initialisation: events are recorded from construction on.
class LocalAppAnalytics : public AppAnalytics {
public:
    LocalAppAnalytics();
    // The empty default for parameters is declared on the base class only, so a call made through
    // this type has to pass the list.
    void LogEvent(const std::string& name, const std::vector<Parameter>& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void Flush() override { recorder.Flush(); }
    AnalyticsRecorder& Recorder() { return recorder; }

private:
    AnalyticsRecorder recorder;
};

// Starts closed: events sent before a successful Initialise are counted in dropped and do not
// reach the recorder.
class LocalGameAnalytics : public GameAnalytics {
public:
    LocalGameAnalytics();
    void Initialise() override;
    bool IsInitialised() const override { return initialised; }
    void DesignEvent(const std::string& eventId, std::optional<double> value,
                     const std::map<std::string, Field>& customFields) override;
    void ResourceEvent(FlowType flow, const std::string& currency, double amount, const std::string& itemType,
                       const std::string& itemId) override;
    void BusinessEvent(const std::string& currency, int amountInCents, const std::string& itemType,
                       const std::string& itemId, const std::string& cartType, const std::string& receipt,
                       const std::string& signature) override;
    void Flush() override { recorder.Flush(); }
    AnalyticsRecorder& Recorder() { return recorder; }
    int Dropped() const { return dropped; }  // events sent before Initialise (the SDK drops them)

private:
    // The gate at the start of each event method; it returns the initialised flag and counts the
    // event when that is false.
    bool Ready();
    AnalyticsRecorder recorder;
    // Set once, when both keys are found in the settings, and not cleared again.
    bool initialised = false;
    int dropped = 0;
};

}  // namespace platform
